// Per-address polling settings of knx3 addresses: a "-config" parameter beside each write or feedback
// address holding {sendInterval|readInterval: milliseconds, enabled}, edited in one shared gear menu.
(function ($) {
    "use strict";
    var NS = ".knxAddressSettings";
    var DEFAULT_MS = 30000;
    var KINDS = [
        { rowClass: "knx3-write-address-settings-menu", suffix: "write-address", field: "sendInterval", title: "Send Interval (s)" },
        { rowClass: "knx3-feedback-address-settings-menu", suffix: "feedback-address", field: "readInterval", title: "Read Interval (s)" }
    ];
    var tr = function (text) { return typeof window._D === "function" ? window._D(text) : text; };

    function kindOfKey(key) {
        if (typeof key !== "string" || key.indexOf("knx3/") !== 0) return undefined;
        for (var i = 0; i < KINDS.length; i++) {
            var s = KINDS[i].suffix;
            if (key.length >= s.length && key.slice(-s.length) === s) return KINDS[i];
        }
        return undefined;
    }

    function defaultConfig(kind) {
        var c = {};
        c[kind.field] = DEFAULT_MS;
        c.enabled = false;
        return JSON.stringify(c);
    }

    function readConfig(oComponent, key, kind) {
        var text = oComponent.getParamVal(key + "-config");
        var c;
        try { c = JSON.parse(text); } catch (e) { c = undefined; }
        if (!c || typeof c !== "object") c = JSON.parse(defaultConfig(kind));
        var ms = Number(c[kind.field]);
        return { ms: isFinite(ms) && ms >= 0 ? ms : 0, enabled: c.enabled === true, text: typeof text === "string" ? text : undefined };
    }

    // Seconds as typed -> whole milliseconds; negative or not a number -> 0.
    function toMs(seconds) {
        var n = parseFloat(seconds);
        if (!isFinite(n) || n < 0) return 0;
        return Math.round(n * 1000);
    }

    var open = null; // {$menu, sections: [{key, kind, $check, $number, saved}], oComponent, $button}

    function save() {
        if (!open) return;
        open.sections.forEach(function (s) {
            var c = {};
            c[s.kind.field] = toMs(s.$number.val());
            c.enabled = s.$check.prop("checked") === true;
            var text = JSON.stringify(c);
            if (text === s.saved) return;
            s.saved = text;
            open.oComponent.setParamVal(s.key + "-config", text);
            try { open.oComponent.updateCustomData(); } catch (e) { console.error(e); }
        });
    }

    function close() {
        if (!open) return;
        save();
        open.$menu.remove();
        $(document).off(NS);
        open = null;
    }

    function place($menu, $button) {
        var off = $button.offset() || { left: 0, top: 0 };
        var top = off.top + ($button.outerHeight() || 0);
        var left = off.left;
        var w = $(window).width() || 0, h = $(window).height() || 0;
        var mw = $menu.outerWidth() || 0, mh = $menu.outerHeight() || 0;
        if (w && left + mw > w) left = Math.max(0, w - mw);
        if (h && top + mh > h) top = Math.max(0, off.top - mh);
        $menu.css({ position: "absolute", left: left, top: top });
    }

    function openMenu($row, $button, oComponent) {
        close();
        var $menu = $("<div class=\"knx-address-settings-menu\"></div>");
        var sections = [];
        KINDS.forEach(function (kind) {
            if (!$row.hasClass(kind.rowClass)) return;
            var key;
            $row.find("[zel-manager-id]").each(function () {
                var k = $(this).attr("zel-manager-id");
                if (key === undefined && kindOfKey(k) === kind) key = k;
            });
            if (key === undefined) return;
            var cfg = readConfig(oComponent, key, kind);
            var $section = $("<div class=\"knx-address-settings-section\"></div>").attr("data-key", key);
            $("<div class=\"knx-address-settings-title\"></div>").text(tr(kind.title)).appendTo($section);
            var $check = $("<input type=\"checkbox\" class=\"knx-address-settings-enabled\">").prop("checked", cfg.enabled);
            var $number = $("<input type=\"number\" class=\"knx-address-settings-interval\" min=\"0\" step=\"0.1\">")
                .val(String(cfg.ms / 1000)).prop("disabled", !cfg.enabled);
            $("<label></label>").append($check, $("<span></span>").text(tr("Enabled"))).appendTo($section);
            $number.appendTo($section);
            $menu.append($section);
            var s = { key: key, kind: kind, $check: $check, $number: $number, saved: cfg.text };
            $check.on("change", function () { $number.prop("disabled", !$check.prop("checked")); save(); });
            $number.on("change", save);
            sections.push(s);
        });
        $menu.appendTo(document.body);
        place($menu, $button);
        open = { $menu: $menu, sections: sections, oComponent: oComponent, $button: $button };
        $(document).on("mousedown" + NS, function (e) {
            if (!open) return;
            if ($(e.target).closest(open.$menu).length || $(e.target).closest(".knx-address-settings-button").length) return;
            close();
        });
        $(document).on("keydown" + NS, function (e) { if (e.key === "Escape") close(); });
    }

    $.knxAddressSettings = {
        // Adds the default "-config" of every knx3 write or feedback address that has none yet.
        seedDefaults: function (oComponent) {
            var data = oComponent.getData();
            Object.keys(data).forEach(function (key) {
                var kind = kindOfKey(key);
                if (kind && oComponent.getParamVal(key + "-config") === undefined) oComponent.addParamVal(key + "-config", defaultConfig(kind));
            });
        },
        close: close,
        toMs: toMs
    };

    // $(container).knxAddressSettings(oComponent) equips every address row inside; "destroy" undoes it.
    $.fn.knxAddressSettings = function (oComponent) {
        var selector = KINDS.map(function (k) { return "." + k.rowClass; }).join(",");
        if (oComponent === "destroy") {
            close();
            this.find(".knx-address-settings-button").remove();
            this.off(NS);
            return this;
        }
        this.find(selector).addBack(selector).each(function () {
            var $row = $(this);
            if ($row.children(".knx-address-settings-button").length) return;
            var $button = $("<button type=\"button\" class=\"knx-address-settings-button\"></button>").attr("title", tr("Settings"));
            $button.append($("<span class=\"knx-address-settings-gear\" aria-hidden=\"true\"></span>").text("\u2699"));
            $row.append($button);
        });
        this.off("click" + NS).on("click" + NS, ".knx-address-settings-button", function (e) {
            e.preventDefault();
            var $button = $(this);
            var $row = $button.closest(selector);
            if (open && open.$button[0] === this) { close(); return; }
            openMenu($row, $button, oComponent);
        });
        return this;
    };
})(jQuery);
