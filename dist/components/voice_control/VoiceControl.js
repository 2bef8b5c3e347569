// The owner panels of the integrations: the voice-control identity (12 digits, `gui/voiceuuid`) with
// its QR code, the IFTTT identity, and the button opening the device editor; shared by the HomeKit
// panel (components/homekit/HomeKit.js) for its QR drawing and saving.
//
// install(env): {model() -> Model, translate(text), setParameter(c, key, value), openEditor(owner, member),
//                desk() -> the desktop object, alert(text), log(level, text)}
var VoiceControl = (function () {
    var NS = ".componentpanel";
    var QR_SIZE = 200, PAGE_QR_SIZE = 280;
    var PAGE_NAME = "voice_control_qr.html";
    var env = {};

    function install(e) { env = e || {}; }
    function tr(t) { var v = typeof env.translate === "function" ? env.translate(t) : t; return v || t; }
    function log(level, text) { if (typeof env.log === "function") env.log(level, text); else (level === "error" ? console.error : console.warn)(text); }
    function model() { return typeof env.model === "function" ? env.model() : undefined; }
    function desk() { return typeof env.desk === "function" ? env.desk() : undefined; }
    function set(c, key, value) {
        if (typeof env.setParameter === "function") env.setParameter(c, key, value);
        else if (c.setParamVal(key, value) !== 0) c.addParamVal(key, value);
    }

    function readJSON(v) {
        if (typeof v === "string") {
            try { return v === "" ? undefined : JSON.parse(v); } catch (e) { return undefined; }
        }
        return v;
    }

    // The 12-character identity a parameter holds ({id}), or "".
    function identityOf(c, key) {
        var v = readJSON(c.getParamVal(key));
        var id = v && typeof v === "object" ? v.id : undefined;
        return typeof id === "string" && id.length === 12 ? id : "";
    }

    // A missing or malformed identity is drawn anew; voice control's tree carries the identity too.
    function ensureIdentity(c, member) {
        var key = member === "ifttt" ? "gui/iftttuuid" : "gui/voiceuuid";
        var id = identityOf(c, key);
        if (!id) {
            id = member === "ifttt" ? VoiceStructure.iftttIdentity() : VoiceStructure.voiceIdentity();
            set(c, key, JSON.stringify({ id: id }));
        }
        if (member !== "ifttt") {
            var tree = readJSON(c.getParamVal("gui/treeData"));
            if (!tree || typeof tree !== "object" || Array.isArray(tree) || tree.voiceUuid !== id) {
                tree = tree && typeof tree === "object" && !Array.isArray(tree) ? tree : { items: [] };
                tree.voiceUuid = id;
                if (!Array.isArray(tree.items)) tree.items = [];
                set(c, "gui/treeData", tree);
            }
        }
        return id;
    }

    // "123456789012" -> "1234 5678 9012"
    function grouped(id) { return String(id).replace(/(.{4})(?=.)/g, "$1 "); }

    // A QR drawing of `text`: black modules on a transparent canvas (the page gives it a white ground).
    function qrCanvas(text, size, doc) {
        doc = doc || document;
        var canvas = doc.createElement("canvas");
        canvas.width = size;
        canvas.height = size;
        canvas.className = "zm-voice-qr";
        if (!text || typeof window.qrcode !== "function") return canvas;
        var qr = window.qrcode(0, "M");
        qr.addData(String(text));
        qr.make();
        var ctx = canvas.getContext ? canvas.getContext("2d") : null;
        if (!ctx) return canvas;
        var count = qr.getModuleCount(), quiet = 2, cell = size / (count + 2 * quiet);
        ctx.fillStyle = "#000000";
        for (var r = 0; r < count; r++) {
            for (var k = 0; k < count; k++) {
                if (qr.isDark(r, k)) ctx.fillRect(Math.floor((k + quiet) * cell), Math.floor((r + quiet) * cell), Math.ceil(cell), Math.ceil(cell));
            }
        }
        return canvas;
    }

    // The canvas as the host's image text "w,h,r,g,b,a,...", on white.
    function imageText(canvas) {
        var out = document.createElement("canvas");
        out.width = canvas.width;
        out.height = canvas.height;
        var ctx = out.getContext("2d");
        ctx.fillStyle = "#ffffff";
        ctx.fillRect(0, 0, out.width, out.height);
        ctx.drawImage(canvas, 0, 0);
        var data = ctx.getImageData(0, 0, out.width, out.height).data;
        return out.width + "," + out.height + "," + Array.prototype.join.call(data, ",");
    }

    // Asks for a file and writes the canvas there as PNG (".png" added when missing).
    function savePng(canvas) {
        var d = desk();
        if (!d || typeof d.writeFileAbsoluteFromImageData !== "function") return Promise.resolve(false);
        return Promise.resolve(d.getSaveFileName(tr("Save QR Code"), "", "PNG (*.png)")).then(function (path) {
            if (!path) return false;
            var file = /\.png$/i.test(path) ? String(path) : String(path) + ".png";
            return d.writeFileAbsoluteFromImageData(file, imageText(canvas));
        });
    }

    function escapeHtml(s) {
        return String(s).replace(/[&<>"']/g, function (ch) { return { "&": "&amp;", "<": "&lt;", ">": "&gt;", "\"": "&quot;", "'": "&#39;" }[ch]; });
    }

    // The page of every voice-control component's QR code: [{id, name}] -> HTML.
    function qrPage(entries, pictureOf) {
        var body = entries.map(function (e) {
            return "<figure><img width=\"" + PAGE_QR_SIZE + "\" height=\"" + PAGE_QR_SIZE + "\" alt=\"\" src=\"" + escapeHtml(pictureOf(e)) + "\">" +
                "<figcaption>" + escapeHtml(e.name) + "<br>" + escapeHtml(tr("ID: ") + e.id) + "</figcaption></figure>";
        }).join("\n");
        return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + escapeHtml(tr("Voice controls QR codes")) + "</title>" +
            "<style>body{font-family:sans-serif;background:#fff;color:#000}figure{display:inline-block;margin:16px;text-align:center}" +
            "figcaption{font-size:16px;margin-top:6px}</style></head><body>\n" + body + "\n</body></html>\n";
    }

    function voiceComponents() {
        var m = model(), out = [];
        if (m && typeof m.walkComponents === "function") m.walkComponents(function (n) { if (n.data && n.data.getType() === "voice_control") out.push(n.data); });
        return out;
    }

    // Writes the QR page of all voice controls into the storage folder's cache/ and opens it.
    function saveAll() {
        var d = desk();
        if (!d) return false;
        var entries = voiceComponents().map(function (c) {
            return { id: ensureIdentity(c, "voice_control"), name: String(c.getParamVal("name")), text: String(c.getParamVal("gui/voiceuuid")) };
        });
        var html = qrPage(entries, function (e) {
            var canvas = qrCanvas(e.text, PAGE_QR_SIZE);
            try { return canvas.toDataURL("image/png"); } catch (err) { return ""; }
        });
        var folder = String(d.getStoragePath()).replace(/\/+$/, "") + "/cache";
        var file = folder + "/" + PAGE_NAME;
        var written = d.writeFileAbsolute(file, html);
        if (written === false) { log("error", "the QR page was not written: " + file); return false; }
        Promise.resolve(d.openBrowser(file)).catch(function (e) { log("error", "the QR page was not opened: " + (e && e.message ? e.message : e)); });
        return file;
    }

    function button(cls, label) {
        return jQuery("<button type=\"button\" class=\"zm-tk-button\">").addClass(cls).attr("dictionary", label).text(tr(label));
    }

    function host(data) { return data.$properties().find(".zm-voice-panel").first(); }

    // The panel of a voice-control or IFTTT component.
    function panel(data, member) {
        var c = data.node(), $h = host(data).empty();
        var id = ensureIdentity(c, member);
        var $buttons = jQuery("<div class=\"zm-field zm-voice-buttons\">").appendTo($h);
        $buttons.append(button("zm-voice-setup", "Setup Components"));
        var $id = jQuery("<div class=\"zm-field zm-voice-identity\">").appendTo($h);
        jQuery("<label>").text(tr("ID:")).appendTo($id);
        jQuery("<span class=\"zm-voice-id\">").text(member === "ifttt" ? id : grouped(id)).appendTo($id);
        if (member !== "ifttt") {
            var $qr = jQuery("<div class=\"zm-voice-qr-box\">").appendTo($h);
            $qr.append(qrCanvas(String(c.getParamVal("gui/voiceuuid")), QR_SIZE));
            jQuery("<div class=\"zm-field zm-voice-buttons\">").append(button("zm-voice-save-qr", "Save QR Code"),
                button("zm-voice-save-all", "Save all Voice controls QR codes")).appendTo($h);
        }
        $h.off(NS).on("click" + NS, ".zm-voice-setup", function () {
            if (typeof env.openEditor === "function") env.openEditor(c, member);
        }).on("click" + NS, ".zm-voice-save-qr", function () {
            savePng($h.find("canvas.zm-voice-qr")[0]).catch(function (e) { log("error", "QR code not saved: " + (e && e.message ? e.message : e)); });
        }).on("click" + NS, ".zm-voice-save-all", function () { saveAll(); });
    }

    return { install: install, panel: panel, ensureIdentity: ensureIdentity, identityOf: identityOf, grouped: grouped,
        qrCanvas: qrCanvas, savePng: savePng, qrPage: qrPage, saveAll: saveAll, PAGE_NAME: PAGE_NAME };
})();
