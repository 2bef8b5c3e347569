// The HomeKit component's panel: the pairing code and setup QR asked of the server's HomeKit plugin over
// the logic channel ("get_qr", "reset_qr"), the QR saved as PNG, and the device editor. One HomeKit
// component per project.
//
// install(env): {channel() -> LogicChannel, setParameter(c, key, value), openEditor(owner, member),
//                alert(text), translate(text), log(level, text), model() -> Model}
var HomeKit = (function () {
    var NS = ".componentpanel";
    var PLUGIN = "HomeKit";
    var ONLY_ONE = "Only 1 HomeKit component is allowed!";
    var env = {};
    var shown = null;

    function install(e) { env = e || {}; }
    function tr(t) { var v = typeof env.translate === "function" ? env.translate(t) : t; return v || t; }
    function log(level, text) { if (typeof env.log === "function") env.log(level, text); else (level === "error" ? console.error : console.warn)(text); }
    function set(c, key, value) {
        if (typeof env.setParameter === "function") env.setParameter(c, key, value);
        else if (c.setParamVal(key, value) !== 0) c.addParamVal(key, value);
    }

    // A component without a tree record gets one with a new UUID.
    function ensureTree(c) {
        var v = c.getParamVal("gui/treeData");
        if (typeof v === "string") { try { v = v === "" ? undefined : JSON.parse(v); } catch (e) { v = undefined; } }
        if (v && typeof v === "object" && !Array.isArray(v)) return v;
        var tree = { homekitUuid: ZelIds.uuid4(), items: [] };
        set(c, "gui/treeData", tree);
        return tree;
    }

    function codeOf(c) {
        var v = c.getParamVal("gui/homekituuid");
        if (typeof v === "string") { try { v = JSON.parse(v); } catch (e) { v = undefined; } }
        return v && typeof v === "object" && v.id !== undefined && v.id !== null ? String(v.id) : "";
    }

    // Digits 1 to 3, 5 to 6 and 8 to 10 of the stored code ("123-45-678" -> ["123", "45", "678"]).
    function groups(code) {
        var s = String(code || "");
        return s ? [s.slice(0, 3), s.slice(4, 6), s.slice(7, 10)] : [];
    }

    function homekitNodes(m) {
        var out = [];
        if (m && typeof m.walkComponents === "function") m.walkComponents(function (n) { if (n.data && n.data.getType() === "homekit") out.push(n); });
        return out;
    }

    // The library's drop: refused when the project has one already.
    function canAdd(m) {
        if (!homekitNodes(m).length) return true;
        if (typeof env.alert === "function") env.alert(tr(ONLY_ONE));
        return false;
    }

    // An answer of the plugin: {pinCode, qr} stores both, {reset} clears both.
    function answer(c, command, message) {
        if (command !== "response" || !message || typeof message !== "object") return false;
        if (message.reset !== undefined && message.reset !== null && message.reset !== false) {
            set(c, "gui/homekituuid", "");
            set(c, "gui/homekitqr", "");
        } else if (message.pinCode !== undefined || message.qr !== undefined) {
            set(c, "gui/homekituuid", JSON.stringify({ id: message.pinCode === undefined || message.pinCode === null ? "" : String(message.pinCode) }));
            set(c, "gui/homekitqr", message.qr === undefined || message.qr === null ? "" : String(message.qr));
        } else {
            return false;
        }
        return true;
    }

    function ask(c, cmd) {
        var ch = typeof env.channel === "function" ? env.channel() : undefined;
        if (!ch) { if (typeof env.alert === "function") env.alert(tr("A server connection is required to use this function!")); return false; }
        return ch.talk({ plugin: PLUGIN, cmd: cmd, args: {}, timeout: true,
            onAnswer: function (command, message) {
                try {
                    if (answer(c, command, message) && shown && shown.c === c) draw(shown.$h, c);
                } catch (e) {
                    log("error", "HomeKit: " + (e && e.message ? e.message : e));
                }
            } });
    }

    function button(cls, label) {
        return jQuery("<button type=\"button\" class=\"zm-tk-button\">").addClass(cls).attr("dictionary", label).text(tr(label));
    }

    function draw($h, c) {
        var code = codeOf(c), qr = c.getParamVal("gui/homekitqr");
        var $code = $h.find(".zm-homekit-code").empty();
        groups(code).forEach(function (g, i) {
            if (i) $code.append(document.createTextNode(" "));
            jQuery("<span class=\"zm-homekit-group\">").text(g).appendTo($code);
        });
        $h.find(".zm-voice-qr-box").empty().append(VoiceControl.qrCanvas(qr ? String(qr) : "", 200));
        $h.find(".zm-homekit-save-qr").prop("disabled", !qr);
    }

    function panel(data) {
        var c = data.node(), $h = data.$properties().find(".zm-voice-panel").first().empty();
        ensureTree(c);
        shown = { c: c, $h: $h };
        jQuery("<div class=\"zm-field zm-voice-buttons\">").append(button("zm-voice-setup", "Setup Components")).appendTo($h);
        var $row = jQuery("<div class=\"zm-field zm-voice-identity\">").appendTo($h);
        jQuery("<label>").text(tr("Pairing code:")).appendTo($row);
        jQuery("<span class=\"zm-homekit-code\">").appendTo($row);
        jQuery("<div class=\"zm-voice-qr-box\">").appendTo($h);
        jQuery("<div class=\"zm-field zm-voice-buttons\">").append(button("zm-homekit-get", "Get pairing code"),
            button("zm-homekit-reset", "Reset pairing code"), button("zm-homekit-save-qr", "Save QR Code")).appendTo($h);
        draw($h, c);
        $h.off(NS).on("click" + NS, ".zm-voice-setup", function () { if (typeof env.openEditor === "function") env.openEditor(c, "homekit"); })
            .on("click" + NS, ".zm-homekit-get", function () { ask(c, "get_qr"); })
            .on("click" + NS, ".zm-homekit-reset", function () { ask(c, "reset_qr"); })
            .on("click" + NS, ".zm-homekit-save-qr", function () {
                VoiceControl.savePng($h.find("canvas.zm-voice-qr")[0]).catch(function (e) { log("error", "QR code not saved: " + (e && e.message ? e.message : e)); });
            });
    }

    return { install: install, panel: panel, answer: answer, ask: ask, groups: groups, canAdd: canAdd, ensureTree: ensureTree, ONLY_ONE: ONLY_ONE };
})();
