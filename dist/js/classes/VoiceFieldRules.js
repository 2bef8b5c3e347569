// The rules a device trait's fields follow after every change (the trait's functions.onChange names
// one): which fields show, which are required, ranges kept in order and the lists built from a bound
// drop-down component. `lookup(uid)` answers {type, values: [{value, description}]} of a project
// component, or undefined.
var VoiceFieldRules = (function () {
    var S = function () { return VoiceStructure; };

    function field(t, k) { return S().isField(t[k]) ? t[k] : undefined; }
    function val(t, k) { var f = field(t, k); return f ? S().valueOf(f) : undefined; }
    function show(t, k, on) { var f = field(t, k); if (f) f.show = !!on; }
    function put(t, k, v) { var f = field(t, k); if (f) f.value = v; }
    function bound(t, k) { return !S().unset(val(t, k)); }
    function component(t, k, lookup) {
        var uid = val(t, k);
        return S().unset(uid) || typeof lookup !== "function" ? undefined : lookup(String(uid));
    }
    function descriptions(c) {
        return c && Array.isArray(c.values) ? c.values.map(function (d) { return d && d.description !== undefined ? String(d.description) : String(d && d.value); }) : [];
    }

    // Every <name>Min / <name>Max pair stays in order: the bound not changed follows the changed one.
    function range(t, changed) {
        Object.keys(t).forEach(function (k) {
            var m = /^(.*)Min$/.exec(k);
            if (!m || !field(t, m[1] + "Max")) return;
            var maxKey = m[1] + "Max", lo = Number(val(t, k)), hi = Number(val(t, maxKey));
            if (!isFinite(lo) || !isFinite(hi) || lo <= hi) return;
            if (changed === maxKey) put(t, k, hi);
            else put(t, maxKey, lo);
        });
    }

    var rules = {
        range: function (t, changed) { range(t, changed); },
        colorSettings: function (t, changed) {
            var on = bound(t, "zelBind"), temp = on && val(t, "hasColorTemperature") === true;
            show(t, "colorMode", on);
            show(t, "hasColorTemperature", on);
            ["temperatureMin", "temperatureMax", "temperatureInfoZelBind"].forEach(function (k) { show(t, k, temp); });
            range(t, changed);
        },
        fanSpeed: function (t, changed, lookup) {
            show(t, "reverseZelBind", val(t, "reversible") === true);
            var c = component(t, "zelBind", lookup), names = descriptions(c);
            if (!field(t, "speedsLanguage")) return;
            show(t, "speedsLanguage", names.length > 0);
            if (!names.length) return;
            var old = Array.isArray(val(t, "speedsLanguage")) ? val(t, "speedsLanguage") : [];
            put(t, "speedsLanguage", names.map(function (n) {
                var was = old.filter(function (e) { return e && e.value === n; })[0];
                return { value: n, lang: was && was.lang ? was.lang : "it" };
            }));
        },
        openClose: function (t, changed, lookup) {
            var c = component(t, "zelBind", lookup), type = c ? c.type : "";
            if (type === "shutter") {
                put(t, "supportOnlyFullOpenClose", true);
                show(t, "supportOnlyFullOpenClose", false);
            } else {
                show(t, "supportOnlyFullOpenClose", !!c && type !== "info-color" && type !== "info-text");
            }
            if (type === "info-color" || type === "info-text") {
                put(t, "queryOnly", true);
                put(t, "commandOnly", false);
                show(t, "queryOnly", false);
                show(t, "commandOnly", false);
                return;
            }
            show(t, "queryOnly", true);
            show(t, "commandOnly", true);
            if (val(t, "commandOnly") === true && val(t, "queryOnly") === true) put(t, changed === "queryOnly" ? "commandOnly" : "queryOnly", false);
        },
        startStop: function (t) {
            show(t, "pauseSwitchZelBind", val(t, "isPausable") === true);
            var zones = val(t, "availableZones");
            show(t, "currentActiveZonesZelBind", Array.isArray(zones) && zones.length > 0);
        },
        scene: function (t) {
            var rev = val(t, "isReversible") === true;
            show(t, "reverseSceneZelBind", rev);
            var f = field(t, "reverseSceneZelBind");
            if (f) f.required = rev;
        },
        temperatureSettings: function (t, changed, lookup) {
            range(t, changed);
            var c = component(t, "currentActiveModeZelBind", lookup), names = descriptions(c);
            show(t, "modes", names.length > 0);
            if (!names.length || !field(t, "modes")) return;
            var list = val(t, "modes");
            if (changed === "currentActiveModeZelBind" || !Array.isArray(list) || list.length !== names.length) {
                put(t, "modes", names.map(function () { return "off"; }));
            }
        },
        volume: function (t, changed) {
            range(t, changed);
            show(t, "muteSwitchZelBind", val(t, "canMute") === true);
        }
    };

    // Runs the trait's rule after a change of the field `changed` (undefined when the trait is shown).
    function apply(trait, changed, lookup) {
        var name = trait && trait.functions && trait.functions.onChange;
        if (typeof name === "string" && Object.prototype.hasOwnProperty.call(rules, name)) rules[name](trait, changed, lookup);
        return trait;
    }

    // Every trait of a device.
    function applyAll(device, lookup) {
        ((device && device.traits) || []).forEach(function (t) { apply(t, undefined, lookup); });
        return device;
    }

    // The descriptions of a bound drop-down component, for the list editors.
    return { apply: apply, applyAll: applyAll, descriptions: descriptions, rules: rules };
})();
