// The device catalogues of the integrations (voice control, HomeKit, IFTTT, language model, Matter),
// built from declarations/voice/<member>.json. The voice file is complete; another member's file names
// the one it extends and its differences: categories and device lists added or changed, `only` (the
// device types kept), `security` false (devices without a security record) and trait patches (a key
// set to null is removed, a trait with `replace` true is taken whole).
//
// A built catalogue: {categories: {key: {text, type "category", items: {deviceType: template}}},
//                     traits: {traitId: {text, traitType, <field>: {text, type, default, ...}, links?}}}.
var VoiceCatalogues = (function () {
    var MEMBERS = ["voice_control", "homekit", "ifttt", "openai", "matter"];
    var GLOBALS = { voice_control: "voice_control_devices", homekit: "homekit_devices", ifttt: "ifttt_devices",
        openai: "openai_devices", matter: "matter_devices" };
    var UNSAFE = ["__proto__", "constructor", "prototype"];

    function isObject(v) { return v !== null && typeof v === "object" && !Array.isArray(v); }
    function clone(v) { return v === undefined ? undefined : JSON.parse(JSON.stringify(v)); }

    // "GARAGE_DOOR" -> "Garage Door"
    function words(id) {
        return String(id).toLowerCase().split("_").filter(Boolean)
            .map(function (w) { return w.charAt(0).toUpperCase() + w.slice(1); }).join(" ");
    }

    function merge(into, patch) {
        Object.keys(patch).forEach(function (k) {
            if (UNSAFE.indexOf(k) >= 0) return;
            var v = patch[k];
            if (v === null) delete into[k];
            else if (isObject(v) && isObject(into[k])) merge(into[k], v);
            else into[k] = clone(v);
        });
        return into;
    }

    // The member's data with the ones it extends folded in: {categories, traits, only, security}.
    function resolve(read, member, seen) {
        seen = seen || [];
        if (seen.indexOf(member) >= 0) throw new Error("the catalogue " + member + " extends itself");
        var data = read(member);
        if (!isObject(data)) throw new Error("no catalogue " + member);
        if (!data.extends) return clone(data);
        var base = resolve(read, data.extends, seen.concat([member]));
        Object.keys(data.categories || {}).forEach(function (key) {
            if (UNSAFE.indexOf(key) >= 0) return;
            var cat = data.categories[key];
            if (!base.categories[key]) base.categories[key] = { text: cat.text || words(key), devices: {} };
            if (cat.text) base.categories[key].text = cat.text;
            merge(base.categories[key].devices, cat.devices || {});
        });
        Object.keys(data.traits || {}).forEach(function (id) {
            if (UNSAFE.indexOf(id) >= 0) return;
            var t = data.traits[id];
            if (t === null) { delete base.traits[id]; return; }
            if (t.replace === true || !isObject(base.traits[id])) {
                base.traits[id] = clone(t);
                delete base.traits[id].replace;
            } else {
                merge(base.traits[id], t);
            }
        });
        if (Array.isArray(data.only)) base.only = data.only.slice();
        if (data.security !== undefined) base.security = data.security;
        return base;
    }

    function expand(data) {
        var out = { categories: {}, traits: {} };
        var only = Array.isArray(data.only) ? data.only : null;
        Object.keys(data.traits || {}).forEach(function (id) {
            var t = clone(data.traits[id]);
            t.traitType = id;
            if (!t.text) t.text = words(id);
            out.traits[id] = t;
        });
        Object.keys(data.categories || {}).forEach(function (key) {
            var cat = data.categories[key], items = {};
            Object.keys(cat.devices || {}).forEach(function (type) {
                if (only && only.indexOf(type) < 0) return;
                var traits = cat.devices[type].filter(function (t) {
                    if (out.traits[t]) return true;
                    throw new Error("the device type " + type + " names the unknown trait " + t);
                });
                var tpl = { text: words(type), name: words(type), deviceType: type, type: "device", nicknames: [], traits: traits };
                if (data.security !== false) tpl.security = { ack: false, pin: "" };
                items[type] = tpl;
            });
            if (Object.keys(items).length) out.categories[key] = { text: cat.text || words(key), type: "category", items: items };
        });
        return out;
    }

    // One member's catalogue; read(member) answers the parsed file of that member.
    function build(read, member) {
        return expand(resolve(read, member));
    }

    // The device template of a type, or undefined.
    function template(catalogue, deviceType) {
        var cats = (catalogue && catalogue.categories) || {};
        for (var k in cats) {
            if (Object.prototype.hasOwnProperty.call(cats, k) && cats[k].items && Object.prototype.hasOwnProperty.call(cats[k].items, deviceType)) {
                return cats[k].items[deviceType];
            }
        }
        return undefined;
    }

    // Sets the page global of every member on `target`; a member whose file cannot be read is logged.
    function install(read, target, log) {
        var cache = {};
        var readOnce = function (m) {
            if (!Object.prototype.hasOwnProperty.call(cache, m)) cache[m] = read(m);
            return cache[m];
        };
        MEMBERS.forEach(function (m) {
            try {
                target[GLOBALS[m]] = build(readOnce, m);
            } catch (e) {
                (log || console.error)("device catalogue " + m + ": " + (e && e.message ? e.message : e));
            }
        });
        return target;
    }

    return { MEMBERS: MEMBERS, GLOBALS: GLOBALS, words: words, build: build, template: template, install: install };
})();
