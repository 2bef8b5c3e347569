// The device editor window's content: the catalogue palette (left), the structure tree with its tool
// bar (middle, jsTree) and the property editor (right). Data in, DOM out; every user action is raised
// through `handlers`: {add(deviceType, targetId), move(id, roomId, position), select(id), addRoom(),
// remove(id), rename(id, name), security(id, level, pin), field(id, traitIndex, key, value),
// jump(uid)}. Names, texts and component names go in as text.
function VoiceEditorView($root, handlers, translate) {
    this.$root = $root;
    this.handlers = handlers || {};
    this.translate = translate;
    this.$tree = null;
}

VoiceEditorView.NS = ".voiceeditor";
VoiceEditorView.LANG_NAMES = { da: "Danish", nl: "Dutch", en: "English", fr: "French", de: "German", hi: "Hindi", id: "Indonesian",
    it: "Italian", ja: "Japanese", ko: "Korean", no: "Norwegian", es: "Spanish", sw: "Swahili", th: "Thai" };

VoiceEditorView.prototype.tr = function (t) {
    var v = typeof this.translate === "function" ? this.translate(t) : t;
    return v || t;
};

VoiceEditorView.prototype.raise = function (name) {
    var fn = this.handlers[name];
    if (typeof fn === "function") return fn.apply(null, Array.prototype.slice.call(arguments, 1));
};

// Markup-free text for jsTree, which takes its node texts as markup.
VoiceEditorView.escape = function (s) {
    return String(s === undefined || s === null ? "" : s).replace(/[&<>"']/g, function (c) {
        return { "&": "&amp;", "<": "&lt;", ">": "&gt;", "\"": "&quot;", "'": "&#39;" }[c];
    });
};

VoiceEditorView.prototype.build = function (catalogue) {
    var self = this, $ = jQuery, ns = VoiceEditorView.NS;
    var $palette = $("<div class=\"zm-voice-palette\">");
    $("<div class=\"zm-voice-heading\">").text(this.tr("Devices")).appendTo($palette);
    Object.keys(catalogue.categories || {}).forEach(function (key) {
        var cat = catalogue.categories[key];
        var $cat = $("<div class=\"zm-voice-category\">").attr("data-category", key).appendTo($palette);
        $("<div class=\"zm-voice-category-title\">").text(self.tr(cat.text)).appendTo($cat);
        Object.keys(cat.items || {}).forEach(function (type) {
            $("<div class=\"zm-voice-device-type\">").attr("data-device-type", type).attr("title", self.tr("Drag into the tree or double-click"))
                .text(self.tr(cat.items[type].text)).appendTo($cat);
        });
    });
    var $middle = $("<div class=\"zm-voice-middle\">");
    var $bar = $("<div class=\"zm-voice-toolbar\">").appendTo($middle);
    $("<button type=\"button\" class=\"zm-voice-add-room\">").text(this.tr("Add room")).appendTo($bar);
    $("<button type=\"button\" class=\"zm-voice-delete\">").text(this.tr("Delete item")).appendTo($bar);
    this.$tree = $("<div class=\"zm-voice-tree\">").appendTo($middle);
    this.$props = $("<div class=\"zm-voice-properties\">");
    this.$root.addClass("zm-voice-editor").empty().append($palette, $middle, this.$props);

    $palette.on("dblclick" + ns, ".zm-voice-device-type", function () { self.raise("add", $(this).attr("data-device-type"), self.selected()); });
    // a device type dragged with the mouse: a ghost follows the pointer, the drop names the tree node under it
    $palette.on("mousedown" + ns, ".zm-voice-device-type", function (ev) {
        if (ev.button !== 0) return;
        ev.preventDefault();
        var type = $(this).attr("data-device-type"), label = $(this).text(), x0 = ev.clientX, y0 = ev.clientY, $ghost = null;
        $(document).on("mousemove" + ns + "drag", function (e) {
            if (!$ghost && Math.abs(e.clientX - x0) + Math.abs(e.clientY - y0) < 5) return;
            if (!$ghost) $ghost = $("<div class=\"zm-voice-device-type zm-voice-ghost\">").text(label).appendTo(document.body);
            $ghost.css({ left: e.clientX + 8, top: e.clientY + 8 });
        }).on("mouseup" + ns + "drag", function (e) {
            $(document).off(ns + "drag");
            if (!$ghost) return;
            $ghost.remove();
            var under = document.elementFromPoint(e.clientX, e.clientY);
            if (!under || !self.$tree || !self.$tree[0].contains(under)) return;
            var $node = $(under).closest("li.jstree-node");
            self.raise("add", type, $node.length ? $node.attr("id") : undefined);
        });
    });
    $bar.on("click" + ns, ".zm-voice-add-room", function () { self.raise("addRoom"); })
        .on("click" + ns, ".zm-voice-delete", function () { var id = self.selected(); if (id !== undefined) self.raise("remove", id); });

    this.$tree.jstree({
        core: { data: [], multiple: false, worker: false, check_callback: function (op, node, parent) {
            if (op !== "move_node") return true;
            if (node.type === "room") return false;
            return parent.id === "#" || parent.type === "room";
        }, themes: { name: "default", icons: true, dots: false } },
        types: { room: { icon: "zm-voice-icon-room" }, device: { icon: "zm-voice-icon-device", max_children: 0 }, kept: { icon: "zm-voice-icon-kept", max_children: 0 } },
        dnd: { copy: false, is_draggable: function (nodes) { return nodes.every(function (n) { return n.type !== "room"; }); } },
        contextmenu: { items: function () {
            return { remove: { label: self.tr("Remove"), action: function () { var id = self.selected(); if (id !== undefined) self.raise("remove", id); } } };
        } },
        plugins: ["types", "dnd", "contextmenu"]
    });
    this.$tree.on("select_node.jstree" + ns, function (e, data) { if (!self.rendering) self.raise("select", data.node.id); })
        .on("move_node.jstree" + ns, function (e, data) {
            if (self.rendering) return;
            self.raise("move", data.node.id, data.parent === "#" ? null : data.parent, data.position);
        });
};

VoiceEditorView.prototype.tree = function () { return this.$tree ? this.$tree.jstree(true) : null; };

VoiceEditorView.prototype.selected = function () {
    var t = this.tree(), ids = t ? t.get_selected() : [];
    return ids.length ? ids[0] : undefined;
};

// Draws the structure: [{id, name, kind "room" | "device" | "kept", children}], then selects `selectId`.
VoiceEditorView.prototype.renderTree = function (nodes, selectId) {
    var t = this.tree(), self = this;
    if (!t) return;
    var data = function (list) {
        return list.map(function (n) {
            var text = VoiceEditorView.escape(n.name) + (n.kind === "kept" ? " <span class=\"zm-voice-kept\">(" + VoiceEditorView.escape(self.tr("read only")) + ")</span>" : "");
            return { id: String(n.id), text: text, type: n.kind, state: { opened: true, selected: String(n.id) === String(selectId) },
                children: n.children ? data(n.children) : [] };
        });
    };
    this.rendering = true;
    t.settings.core.data = data(nodes);
    this.$tree.one("refresh.jstree", function () { self.rendering = false; });
    t.refresh(false, true);
};

VoiceEditorView.prototype.renameNode = function (id, name) {
    var t = this.tree(), node = t ? t.get_node(String(id)) : null;
    if (node) t.rename_node(node, VoiceEditorView.escape(name));
};

// ---- property editor ---------------------------------------------------------------------------

VoiceEditorView.prototype.clearProperties = function (text) {
    this.$props.off(VoiceEditorView.NS).empty();
    if (text) jQuery("<div class=\"zm-voice-hint\">").text(text).appendTo(this.$props);
};

VoiceEditorView.row = function ($to, label, $input) {
    var $row = jQuery("<div class=\"zm-voice-field\">").appendTo($to);
    jQuery("<label>").text(label).appendTo($row);
    return $row.append($input);
};

// The properties of an element: {id, kind, name, security {ack, pin} | undefined,
// traits: [{text, fields: [{key, text, type, value, min, max, values, required, empty, choices [{uid, name}],
// rows [{label, value}], placeholder}]}], links [{action, url}] | undefined, nameError}.
VoiceEditorView.prototype.showProperties = function (p) {
    var self = this, $ = jQuery, ns = VoiceEditorView.NS, $p = this.$props;
    this.clearProperties();
    var $name = $("<input type=\"text\" class=\"zm-voice-name\" maxlength=\"64\">").val(p.name);
    VoiceEditorView.row($p, this.tr(p.kind === "room" ? "Room name" : "Device name"), $name);
    this.markName(p.nameError);
    $p.on("input" + ns, ".zm-voice-name", function () { self.raise("rename", p.id, this.value); });
    if (p.kind === "kept") {
        $("<div class=\"zm-voice-hint\">").text(this.tr("This device type is not in the catalogue: it is kept as it was saved.")).appendTo($p);
        $name.prop("disabled", true);
        return;
    }
    if (p.security) {
        var level = p.security.ack ? "ack" : (p.security.pin !== "" && p.security.pin !== undefined ? "pin" : "none");
        var $sel = $("<select class=\"zm-voice-security\">");
        [["none", "None"], ["ack", "Ask confirm"], ["pin", "PIN"]].forEach(function (o) { $("<option>").val(o[0]).text(self.tr(o[1])).appendTo($sel); });
        $sel.val(p.securityLevel || level);
        VoiceEditorView.row($p, this.tr("Security level:"), $sel);
        var $pin = $("<input type=\"number\" class=\"zm-voice-pin\" min=\"0\" max=\"99999999\">").val(p.security.pin);
        var $pinRow = VoiceEditorView.row($p, this.tr("Security PIN:"), $pin).toggle($sel.val() === "pin");
        var send = function () { self.raise("security", p.id, $sel.val(), $pin.val()); };
        $sel.on("change" + ns, function () { $pinRow.toggle($sel.val() === "pin"); send(); });
        $pin.on("change" + ns, send);
    }
    (p.traits || []).forEach(function (t, ti) {
        var $block = $("<fieldset class=\"zm-voice-trait\">").attr("data-trait", t.traitType).appendTo($p);
        $("<legend>").text(self.tr(t.text)).appendTo($block);
        t.fields.forEach(function (f) { self.fieldEditor($block, p.id, ti, f); });
    });
    if (p.links) {
        var $links = $("<table class=\"zm-voice-links\">").appendTo($p);
        $("<tr>").append($("<th>").text(this.tr("Action")), $("<th>").text(this.tr("IFTTT Link"))).appendTo($links);
        p.links.forEach(function (l) {
            $("<tr>").append($("<td>").text(l.action), $("<td>").append($("<input type=\"text\" readonly class=\"zm-voice-link\">").val(l.url))).appendTo($links);
        });
    }
};

VoiceEditorView.prototype.markName = function (error) {
    var $n = this.$props.find(".zm-voice-name");
    $n.toggleClass("zm-voice-invalid", !!error).attr("title", error ? this.tr(error) : null);
};

VoiceEditorView.prototype.fieldEditor = function ($block, id, ti, f) {
    var self = this, $ = jQuery, ns = VoiceEditorView.NS, $input;
    var send = function (v) { self.raise("field", id, ti, f.key, v); };
    var label = this.tr(f.text);
    if (f.component) {
        $input = $("<select class=\"zm-voice-component\">").attr("data-key", f.key);
        $("<option>").val("None").text(this.tr("None")).appendTo($input);
        (f.choices || []).forEach(function (c) { $("<option>").val(String(c.uid)).text(String(c.name)).appendTo($input); });
        $input.val(f.value === null || f.value === undefined ? "None" : String(f.value));
        if ($input.val() === null) $input.val("None");
        $input.on("change" + ns, function () { send(this.value); });
        var $jump = $("<button type=\"button\" class=\"zm-voice-jump\">").attr("title", this.tr("Go to component")).text("\u2192")
            .prop("disabled", f.value === null || f.value === undefined || f.value === "None")
            .on("click" + ns, function () { self.raise("jump", $input.val()); });
        $input = $("<span class=\"zm-voice-chooser\">").append($input, $jump);
    } else if (f.type === "boolean") {
        $input = $("<input type=\"checkbox\">").prop("checked", f.value === true).on("change" + ns, function () { send(this.checked); });
    } else if (f.type === "number" || f.type === "percent") {
        $input = $("<input type=\"number\">").val(f.value);
        var min = f.type === "percent" ? 0 : f.min, max = f.type === "percent" ? 100 : f.max;
        if (min !== undefined) $input.attr("min", min);
        if (max !== undefined) $input.attr("max", max);
        $input.on("change" + ns, function () {
            var n = Number(this.value);
            if (this.value === "" || !isFinite(n)) { this.value = f.value; return; }
            if (min !== undefined && n < min) n = min;
            if (max !== undefined && n > max) n = max;
            send(n);
        });
    } else if (f.type === "dropdown") {
        $input = $("<select>");
        (f.values || []).forEach(function (v) { $("<option>").val(String(v)).text(String(v)).appendTo($input); });
        $input.val(String(f.value)).on("change" + ns, function () { send(this.value); });
    } else if (f.type === "checkbox-list") {
        $input = $("<span class=\"zm-voice-checks\">");
        var chosen = Array.isArray(f.value) ? f.value : [];
        (f.values || []).forEach(function (v) {
            $("<label>").append($("<input type=\"checkbox\">").val(v).prop("checked", chosen.indexOf(v) >= 0), $("<span>").text(String(v))).appendTo($input);
        });
        $input.on("change" + ns, "input", function () {
            send($input.find("input:checked").map(function () { return this.value; }).get());
        });
    } else if (f.type === "list") {
        var list = Array.isArray(f.value) ? f.value.slice() : [];
        $input = $("<span class=\"zm-voice-list\">");
        list.forEach(function (v, i) {
            $("<span class=\"zm-voice-list-entry\">").append($("<span>").text(String(v)),
                $("<button type=\"button\">").text("\u00d7").attr("title", self.tr("Remove")).on("click" + ns, function () { list.splice(i, 1); send(list); })).appendTo($input);
        });
        var $new = $("<input type=\"text\">").attr("placeholder", f.placeholder ? this.tr(f.placeholder) : "");
        $input.append($new, $("<button type=\"button\">").text(this.tr("Add")).on("click" + ns, function () {
            var v = String($new.val()).trim();
            if (v) { list.push(v); send(list); }
        }));
    } else if (f.type === "dropdown-langs-list" || f.type === "bind-list") {
        $input = $("<table class=\"zm-voice-grid\">");
        (f.rows || []).forEach(function (r, i) {
            var $s = $("<select>");
            (f.values || []).forEach(function (v) {
                var text = f.type === "dropdown-langs-list" ? self.tr(VoiceEditorView.LANG_NAMES[v] || v) : String(v);
                $("<option>").val(String(v)).text(text).appendTo($s);
            });
            $s.val(String(r.value)).on("change" + ns, function () {
                var out = (f.rows || []).map(function (x) { return x.value; });
                out[i] = this.value;
                send(out);
            });
            $("<tr>").append($("<td>").text(String(r.label)), $("<td>").append($s)).appendTo($input);
        });
    } else {
        $input = $("<input type=\"text\">").val(f.value === null || f.value === undefined ? "" : String(f.value));
        if (f.placeholder) $input.attr("placeholder", this.tr(f.placeholder));
        $input.on("change" + ns, function () { send(this.value); });
    }
    var $row = VoiceEditorView.row($block, label, $input).attr("data-key", f.key);
    if (f.required && f.empty) $row.addClass("zm-voice-required").attr("title", this.tr("Field required!"));
    return $row;
};

VoiceEditorView.prototype.destroy = function () {
    var ns = VoiceEditorView.NS, $tree = this.$tree;
    // jsTree finishes a load on a later turn: the tree is taken out now and destroyed after that
    if ($tree) {
        $tree.off(ns).detach();
        setTimeout(function () { if ($tree.jstree(true)) $tree.jstree("destroy"); $tree.remove(); }, 0);
    }
    jQuery(document).off(ns + "drag");
    jQuery(".zm-voice-ghost").remove();
    this.$root.off(ns).find("*").off(ns);
    this.$root.empty();
    this.$tree = null;
};
