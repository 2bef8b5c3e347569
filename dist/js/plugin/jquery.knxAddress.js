// KNX group address input: three parts "main/middle/sub" with the largest value of each level.
// Typing "/" moves to the next part, Backspace in an empty part to the previous one, a full part (three
// digits or its level's maximum) to the next; a pasted "a/b/c" fills all three parts at once.
(function ($) {
    "use strict";
    var DIGITS = /^\d$/;
    var PASTED = /^\s*(\d+)\/(\d+)\/(\d+)\s*$/;

    $.widget("zel.knxAddress", {
        options: { id: undefined, value: "0/0/0", max: [15, 7, 255], change: null },

        _create: function () {
            this.element.addClass("knx-address");
            this.parts = [];
            for (var i = 0; i < 3; i++) {
                if (i > 0) $("<span class=\"knx-address-separator\"></span>").text("/").appendTo(this.element);
                var $input = $("<input type=\"text\" class=\"knx-address-part\" maxlength=\"3\" inputmode=\"numeric\">")
                    .attr("data-level", String(i)).appendTo(this.element);
                if (this.options.id !== undefined) $input.attr("zel-manager-id", this.options.id);
                this.parts.push($input);
            }
            this._setText(this.options.value);
            this._on(this.element, {
                "keydown .knx-address-part": "_keydown",
                "input .knx-address-part": "_input",
                "paste .knx-address-part": "_paste"
            });
        },

        _destroy: function () {
            this.element.removeClass("knx-address").empty();
        },

        _level: function (input) { return Number($(input).attr("data-level")); },

        _focus: function (level) {
            var $p = this.parts[level];
            if (!$p) return;
            $p.trigger("focus");
            $p[0].select();
        },

        _keydown: function (e) {
            var level = this._level(e.target);
            var key = e.key;
            if (key === "/") {
                e.preventDefault();
                this._focus(level + 1);
                return;
            }
            if (key === "Backspace" && e.target.value === "" && level > 0) {
                e.preventDefault();
                this._focus(level - 1);
                return;
            }
            if (e.ctrlKey || e.metaKey || e.altKey) return;
            if (typeof key === "string" && key.length === 1 && !DIGITS.test(key)) e.preventDefault();
        },

        _input: function (e) {
            var level = this._level(e.target);
            var max = this.options.max[level];
            var digits = String(e.target.value).replace(/\D/g, "");
            var full = digits.length >= 3;
            if (digits !== "") {
                var n = Math.min(parseInt(digits, 10), max);
                e.target.value = String(n);
                if (n >= max) full = true;
            } else {
                e.target.value = "";
            }
            if (level < 2 && full) this._focus(level + 1);
            this._changed();
        },

        _paste: function (e) {
            var data = e.originalEvent && e.originalEvent.clipboardData;
            var text = data ? data.getData("text") : "";
            var m = PASTED.exec(text || "");
            if (!m) return;
            e.preventDefault();
            for (var i = 0; i < 3; i++) this.parts[i].val(String(parseInt(m[i + 1], 10)));
            this._changed();
        },

        _changed: function () {
            if (typeof this.options.change === "function") this.options.change(this.value());
        },

        // "a/b/c": a missing part becomes "0", an empty one stays empty (and counts as 0).
        _setText: function (text) {
            var parts = String(text === undefined || text === null ? "" : text).split("/");
            for (var i = 0; i < 3; i++) {
                var p = parts[i] === undefined ? "0" : parts[i].replace(/\D/g, "");
                this.parts[i].val(p);
            }
        },

        value: function (text) {
            if (text === undefined) {
                return this.parts.map(function ($p) { return $p.val() === "" ? "0" : $p.val(); }).join("/");
            }
            this._setText(text);
        }
    });
})(jQuery);
