// The map template's editor window: a palette of shape kinds, a tool bar, an SVG surface
// (DiagramSurface) and a status bar over a working copy of the layout, saved into the component when
// the window closes (not with "Cancel and close"). Undo and redo are the window's own.
//
// env: {model() -> Model, translate(text), log(level, text), palette() -> [{type, label}],
//       storage (localStorage-like), confirm(text) -> Promise of bool, save(component, layout),
//       fileUrl(path) -> address of a project file, pickImage() -> Promise of {data (a PNG data address),
//       width, height} or null, presets() -> rows of colours, setTimeout/clearTimeout (the window's)}
function MapTemplateEditor(env) {
    this.env = env || {};
    this.$root = null;
    this.surface = null;
    this.c = null;
}

MapTemplateEditor.NS = ".maptemplateeditor";
MapTemplateEditor.SIZE_KEY = "map_template_size";
MapTemplateEditor.DEFAULT = { width: 1200, height: 770 };
MapTemplateEditor.MIN = { width: 946, height: 320 };
MapTemplateEditor.BARS = 110;
// How long Shift must be held before a resize keeps the proportion.
MapTemplateEditor.SHIFT_HOLD = 100;
MapTemplateEditor.TOOLS = [
    ["undo", "Undo"], ["redo", "Redo"], "|", ["zoom-reset", "Reset Zoom"], ["zoom-out", "Zoom Out"], ["zoom-in", "Zoom In"], "|",
    ["back", "Move back"], ["front", "Move front"], "|", ["previous", "Previous Shape"], ["next", "Next Shape"], "|",
    ["left", "Align left"], ["center", "Align center"], ["right", "Align right"], ["top", "Align top"], ["middle", "Align middle"],
    ["bottom", "Align bottom"], "|", ["distribute-h", "Distribute evenly horizontally"], ["distribute-v", "Distribute evenly vertically"], "|",
    ["group", "Group shapes"], ["delete", "Delete shape"]
];

// An image address drawn into a PNG data address: Promise of {data, width, height}; rejects when
// the address is no image or cannot be drawn.
MapTemplateEditor.toPng = function (url, doc) {
    return new Promise(function (resolve, reject) {
        if (!/^data:image\//.test(String(url || ""))) { reject(new Error("not an image")); return; }
        var img = new doc.defaultView.Image();
        img.onload = function () {
            var w = img.naturalWidth, h = img.naturalHeight;
            if (!(w > 0 && h > 0)) { reject(new Error("empty image")); return; }
            if (/^data:image\/png;base64,/.test(url)) { resolve({ data: url, width: w, height: h }); return; }
            try {
                var c = doc.createElement("canvas");
                c.width = w;
                c.height = h;
                c.getContext("2d").drawImage(img, 0, 0);
                resolve({ data: c.toDataURL("image/png"), width: w, height: h });
            } catch (e) { reject(e); }
        };
        img.onerror = function () { reject(new Error("unreadable image")); };
        img.src = url;
    });
};

MapTemplateEditor.prototype.tr = function (t) {
    var v = typeof this.env.translate === "function" ? this.env.translate(t) : t;
    return v || t;
};

MapTemplateEditor.prototype.log = function (level, text) {
    if (typeof this.env.log === "function") this.env.log(level, text);
    else (level === "error" ? console.error : console.warn)(text);
};

MapTemplateEditor.prototype.isOpen = function () { return !!this.$root; };

// The kept window box, or the default one.
MapTemplateEditor.prototype.storedSize = function () {
    var s = this.env.storage, box;
    try { box = s ? JSON.parse(s.getItem(MapTemplateEditor.SIZE_KEY) || "null") : null; } catch (e) { box = null; }
    var ok = function (v, min) { return typeof v === "number" && isFinite(v) && v >= min; };
    if (!box || !ok(box.width, MapTemplateEditor.MIN.width) || !ok(box.height, MapTemplateEditor.MIN.height)) return MapTemplateEditor.DEFAULT;
    return { width: box.width, height: box.height };
};

MapTemplateEditor.prototype.open = function (c, done) {
    if (this.$root) this.close(true);
    var self = this, size = this.storedSize();
    this.c = c;
    this.done = done;
    this.cancelled = false;
    this.history = [];
    this.future = [];
    this.selected = [];
    this.clipboard = [];
    this.zoom = 1;
    this.names = false;
    this.counters = {};
    this.cascade = { n: 0, shift: 0 };
    this.grid = Number(c.getParamVal("gui/mapgrid")) > 0 ? Math.round(Number(c.getParamVal("gui/mapgrid"))) : 0;
    this.$root = jQuery("<div class=\"zm-mte\" tabindex=\"-1\">");
    this.build();
    this.$root.dialog({
        modal: true, resizable: true, width: size.width, height: size.height,
        minWidth: MapTemplateEditor.MIN.width, minHeight: MapTemplateEditor.MIN.height,
        title: String(c.getParamVal("name")), dialogClass: "zm-mte-dialog",
        position: { my: "center", at: "center", of: window },
        resizeStop: function () { self.render(); },
        close: function () { self.closed(); }
    });
    this.load();
    this.$root.trigger("focus");
    return this;
};

MapTemplateEditor.prototype.viewSize = function () {
    var $s = this.$surface;
    return { width: $s && $s.width() ? $s.width() : MapTemplateEditor.DEFAULT.width, height: $s && $s.height() ? $s.height() : MapTemplateEditor.DEFAULT.height - MapTemplateEditor.BARS };
};

// The stored layout, the container at the template's size (or a default one, written back).
MapTemplateEditor.prototype.load = function () {
    var c = this.c, layout = MapTemplateLayout.layoutOf(this.c);
    var view = { width: this.$root.width() || MapTemplateEditor.DEFAULT.width, height: (this.$root.height() || MapTemplateEditor.DEFAULT.height) };
    var w = Number(c.getParamVal("gui/width")), h = Number(c.getParamVal("gui/height"));
    if (!(w > 0 && h > 0 && isFinite(w) && isFinite(h))) {
        w = Math.round(view.width / 2);
        h = Math.round((view.height - MapTemplateEditor.BARS) * 3 / 4);
        c.setParamVal("gui/width", w);
        c.setParamVal("gui/height", h);
        if (typeof c.updateCustomData === "function") c.updateCustomData();
    }
    this.shapes = layout ? layout.components : [];
    var cont = this.container();
    if (!cont) {
        cont = MapTemplateLayout.create({ type: "container", shape_data: { id: MapTemplateLayout.nextId(this.shapes), name: "Main Container",
            x: Math.round(view.width / 4), y: Math.round(((view.height - MapTemplateEditor.BARS) / 3) / 6), custom: { locked: true, removable: false } } });
        this.shapes.unshift(cont);
    }
    cont.width = w;
    cont.height = h;
    this.touched = false;
    this.render();
};

MapTemplateEditor.prototype.container = function () {
    return this.shapes.filter(function (s) { return s.type === "container"; })[0];
};

MapTemplateEditor.prototype.byId = function (id) {
    for (var i = 0; i < this.shapes.length; i++) if (String(this.shapes[i].id) === String(id)) return this.shapes[i];
    return undefined;
};

MapTemplateEditor.prototype.custom = function (s) { return MapTemplateLayout.settings(s); };
MapTemplateEditor.prototype.locked = function (s) { return this.custom(s).locked === true; };

// ---- building ----

MapTemplateEditor.prototype.button = function (action, label, $to) {
    return jQuery("<button type=\"button\" class=\"zm-mte-tool\">").attr("data-action", action).attr("title", this.tr(label))
        .attr("aria-label", this.tr(label)).text(this.tr(label)).appendTo($to);
};

MapTemplateEditor.prototype.build = function () {
    var self = this, ns = MapTemplateEditor.NS, $r = this.$root;
    var $palette = jQuery("<div class=\"zm-mte-palette\">").appendTo($r);
    var entries = [{ type: "label", label: "Label" }, { type: "image", label: "Image" }].concat(
        typeof this.env.palette === "function" ? this.env.palette() : []);
    entries.forEach(function (e) {
        var $e = jQuery("<div class=\"zm-mte-entry\">").attr("data-type", e.type).attr("title", self.tr(e.label)).appendTo($palette);
        jQuery("<img alt=\"\">").attr("src", MapTemplateLayout.picture(e.type === "label" ? "label" : e.type)).appendTo($e);
        jQuery("<span>").text(self.tr(e.label)).appendTo($e);
    });
    $palette.on("wheel" + ns, function (ev) {
        var d = ev.originalEvent ? ev.originalEvent.deltaY : 0;
        if (d) { this.scrollLeft += d / 3; ev.preventDefault(); }
    });
    $palette.on("mousedown" + ns, ".zm-mte-entry", function (ev) {
        if (ev.button !== 0) return;
        self.dragging = jQuery(this).attr("data-type");
        ev.preventDefault();
    });
    $palette.on("dblclick" + ns, ".zm-mte-entry", function () { self.addCascaded(jQuery(this).attr("data-type")); });
    var $bar = jQuery("<div class=\"zm-mte-toolbar\">").appendTo($r);
    MapTemplateEditor.TOOLS.forEach(function (t) {
        if (t === "|") jQuery("<span class=\"zm-mte-sep\">").appendTo($bar);
        else self.button(t[0], t[1], $bar);
    });
    this.$import = jQuery("<select class=\"zm-mte-import\">").attr("title", this.tr("Import template")).appendTo($bar);
    this.$surface = jQuery("<div class=\"zm-mte-surface\">").appendTo($r);
    var $status = jQuery("<div class=\"zm-mte-status\">").appendTo($r);
    this.button("names", "Toggle names", $status);
    var box = function (label, cls, attrs) {
        var $l = jQuery("<label class=\"zm-mte-box\">").appendTo($status);
        jQuery("<span>").text(self.tr(label)).appendTo($l);
        var $i = jQuery("<input type=\"number\">").addClass(cls).attr(attrs || {}).appendTo($l);
        return $i;
    };
    box("Position", "zm-mte-x", { step: 1 });
    this.$status = $status;
    $status.find(".zm-mte-x").after(jQuery("<input type=\"number\" class=\"zm-mte-y\" step=\"1\">"));
    box("Size", "zm-mte-w", { step: 1, min: 1 });
    $status.find(".zm-mte-w").after(jQuery("<input type=\"number\" class=\"zm-mte-h\" step=\"1\" min=\"1\">"));
    box("Container size (W x H)", "zm-mte-cw", { min: 0, max: 10000, step: 1 });
    $status.find(".zm-mte-cw").after(jQuery("<input type=\"number\" class=\"zm-mte-ch\" min=\"0\" max=\"10000\" step=\"1\">"));
    box("Grid", "zm-mte-grid", { min: 0, max: 100, step: 1 }).after(jQuery("<span>").text("px"));
    this.button("cancel", "Cancel and close", $status);

    $r.on("click" + ns, "[data-action]", function () { self.act(jQuery(this).attr("data-action")); });
    $r.on("change" + ns, ".zm-mte-status input", function () { self.statusChanged(jQuery(this)); });
    this.$import.on("change" + ns, function () { self.importTemplate(self.$import.val()); });
    $r.on("keydown" + ns, function (ev) { self.key(ev); });
    jQuery(document).on("mouseup" + ns, function (ev) { self.paletteDrop(ev); });
    this.shiftKeep = false;
    jQuery(document).on("keydown" + ns + " keyup" + ns, function (ev) { self.shiftKey(ev); });
    jQuery(window).on("blur" + ns, function () { self.shiftKey({ type: "keyup", key: "Shift" }); });
    this.surface = new DiagramSurface(this.$surface[0], {
        shiftKeeps: false,
        draw: function (s, g, doc) { self.draw(s, g, doc); },
        on: {
            down: function (e) { return self.down(e); },
            move: function (e) { self.moved(e); },
            resize: function (e) { self.resized(e); },
            marquee: function (e) { self.marquee(e); },
            click: function (e) { self.clicked(e); },
            dblclick: function (e) { self.settingsPanel(e); },
            wheelZoom: function (e) { self.setZoom(self.zoom + (e.dir > 0 ? 0.1 : -0.1)); },
            keepProportion: function (id) { var s = self.byId(id); return !!(s && (self.custom(s).keep_proportion || self.shiftKeep)); }
        }
    });
    this.fillImport();
};

MapTemplateEditor.prototype.fillImport = function () {
    var self = this, c = this.c, $s = this.$import.empty();
    var link = c.getParamVal("gui/linkedTemplate");
    var list = MapTemplateLayout.templates(typeof this.env.model === "function" ? this.env.model() : undefined)
        .filter(function (t) { return t !== c && String(t.UUID) !== String(link); });
    jQuery("<option>").val("").text(this.tr("Import template")).appendTo($s);
    list.forEach(function (t) { jQuery("<option>").val(String(t.UId)).text(String(t.getParamVal("name"))).appendTo($s); });
    $s.toggle(list.length > 0);
    return list;
};

// ---- drawing ----

MapTemplateEditor.prototype.render = function () {
    if (!this.surface) return;
    var self = this, view = this.viewSize();
    var right = 0, bottom = 0;
    this.shapes.forEach(function (s) { right = Math.max(right, Number(s.x) + Number(s.width)); bottom = Math.max(bottom, Number(s.y) + Number(s.height)); });
    this.surface.setPage({ width: Math.max((view.width - 18) / this.zoom, right + 40), height: Math.max((view.height - 18) / this.zoom, bottom + 40),
        color: "", grid: this.grid });
    this.surface.zoom = this.zoom;
    this.surface.setShapes(this.shapes.map(function (s) {
        var b = MapTemplateLayout.drawnBounds(s);
        return { id: s.id, x: b.x, y: b.y, width: b.width, height: b.height, locked: self.locked(s), ref: s };
    }));
    this.surface.setSelection(this.selected);
    this.surface.render();
    this.showStatus();
};

MapTemplateEditor.prototype.draw = function (v, g, doc) {
    var s = v.ref, cs = this.custom(s), kind = MapTemplateLayout.kindOf(s);
    var el = function (name, attrs, text) {
        var e = doc.createElementNS(DiagramSurface.NS, name);
        Object.keys(attrs).forEach(function (k) { if (attrs[k] !== undefined) e.setAttribute(k, String(attrs[k])); });
        if (text !== undefined) e.textContent = text;
        g.appendChild(e);
        return e;
    };
    var w = v.width, h = v.height, name = String(s.name === undefined ? "" : s.name);
    var turn = Number(cs.rotation);
    if (turn && isFinite(turn)) {
        // the shape turns about its centre
        var inner = doc.createElementNS(DiagramSurface.NS, "g");
        inner.setAttribute("transform", "rotate(" + turn + " " + w / 2 + " " + h / 2 + ")");
        g.appendChild(inner);
        g = inner;
    }
    var picked = s.image ? MapTemplateLayout.safePicture(s.image.path) : undefined;
    var href = picked ? (picked.data || (typeof this.env.fileUrl === "function" && picked.file.indexOf("../") === 0 ? this.env.fileUrl(picked.file) : picked.file)) : MapTemplateLayout.PLACEHOLDER;
    var align = { left: "start", center: "middle", right: "end" }[String(cs.text_align || "left").toLowerCase()] || "start";
    if (kind === "container") {
        el("rect", { "class": "zm-mte-container", x: 0, y: 0, width: w, height: h, fill: cs.bg_color, stroke: "rgba(128,128,128,0.8)",
            "stroke-dasharray": cs.dash_type === "solid" ? undefined : "8 3 2 3" });
        if (picked) el("image", { href: href, x: 0, y: 0, width: w, height: h, preserveAspectRatio: "xMidYMid meet" });
        if (cs.dash_color) el("rect", { x: 0, y: 0, width: w, height: h, fill: "none", stroke: cs.dash_color, "stroke-width": cs.dash_width });
    } else if (kind === "label") {
        el("text", { "class": "zm-mte-text", x: 0, y: h * 0.82, "font-size": cs.font_size, fill: cs.font_color }, name);
    } else if (kind === "image") {
        el("rect", { x: 0, y: 0, width: w, height: h, fill: "rgba(255,255,255,0.04)", stroke: "rgba(153,255,255,0.5)" });
        el("image", { href: href, x: 0, y: 0, width: w, height: h, preserveAspectRatio: "xMidYMid meet" });
    } else if (Number(cs.viewmode) === 2) {
        el("rect", { x: 0, y: 0, width: w, height: h, fill: cs.main_color, "fill-opacity": 0.8, stroke: "#808080" });
        el("text", { "class": "zm-mte-text", x: 9, y: h * 0.8, "font-size": h * 0.85, "font-weight": "bold", fill: "#111111" }, name);
    } else if (MapTemplateLayout.TEXT_TYPES.indexOf(s.type) >= 0) {
        el("rect", { x: 0, y: 0, width: w, height: h, fill: cs.main_color, "fill-opacity": 0.8, stroke: "#808080" });
        el("image", { "class": "zm-mte-glyph", href: MapTemplateLayout.picture(s.type), x: 4, y: Math.max(0, (h - 20) / 2), width: 20, height: 20 });
        var tx = align === "middle" ? 14 + w / 2 : align === "end" ? w - 4 : 28;
        el("text", { "class": "zm-mte-text", x: tx, y: h / 2 + Number(cs.font_size) * 0.35, "font-size": cs.font_size, "font-weight": "bold",
            "text-anchor": align, fill: s.type === "info" ? cs.font_color : "#111111" }, name);
    } else {
        if (!cs.circle_icon) el("circle", { cx: w / 2, cy: h / 2, r: Math.max(0, Math.min(w, h) / 2 - 1), fill: cs.main_color, "fill-opacity": cs.main_opacity });
        el("image", { "class": "zm-mte-glyph", href: MapTemplateLayout.picture(s.type), x: w * 0.2, y: h * 0.2, width: w * 0.6, height: h * 0.6 });
    }
    if (this.names && kind === "component" && MapTemplateLayout.TEXT_TYPES.indexOf(s.type) < 0 && Number(cs.viewmode) !== 2 && cs.show_name !== false) {
        el("text", { "class": "zm-mte-name", x: 2, y: 12, "font-size": 12, "font-weight": "bold", fill: cs.font_color || "#ffffff" }, name);
    }
};

MapTemplateEditor.prototype.showStatus = function () {
    var $s = this.$status, sel = this.selectedShapes();
    var box = this.box(sel);
    var set = function (cls, v) { var $i = $s.find(cls); if (!$i.is(":focus")) $i.val(v === undefined ? "" : String(v)); };
    set(".zm-mte-x", box ? Math.round(box.x * 100) / 100 : "");
    set(".zm-mte-y", box ? Math.round(box.y * 100) / 100 : "");
    var first = sel.filter(function (s) { return s.type !== "container"; })[0];
    set(".zm-mte-w", first ? first.width : "");
    set(".zm-mte-h", first ? first.height : "");
    var cont = this.container();
    set(".zm-mte-cw", cont ? cont.width : "");
    set(".zm-mte-ch", cont ? cont.height : "");
    set(".zm-mte-grid", this.grid);
    var n = sel.length, editable = sel.filter(function (s) { return s.type !== "container"; });
    var $b = this.$root.find(".zm-mte-toolbar");
    $b.find("[data-action=undo]").prop("disabled", !this.history.length);
    $b.find("[data-action=redo]").prop("disabled", !this.future.length);
    ["left", "center", "right", "top", "middle", "bottom"].forEach(function (a) { $b.find("[data-action=" + a + "]").prop("disabled", n < 2); });
    $b.find("[data-action=distribute-h], [data-action=distribute-v]").prop("disabled", editable.length < 3);
    $b.find("[data-action=group]").toggle(editable.length > 0);
    var self = this;
    $b.find("[data-action=delete]").toggle(sel.some(function (s) { return self.custom(s).removable !== false && s.type !== "container"; }));
};

// ---- selection and history ----

MapTemplateEditor.prototype.selectedShapes = function () {
    var self = this;
    return this.selected.map(function (id) { return self.byId(id); }).filter(Boolean);
};

MapTemplateEditor.prototype.box = function (list) {
    if (!list.length) return undefined;
    var x = Math.min.apply(null, list.map(function (s) { return Number(s.x); })), y = Math.min.apply(null, list.map(function (s) { return Number(s.y); }));
    return { x: x, y: y, width: Math.max.apply(null, list.map(function (s) { return Number(s.x) + Number(s.width); })) - x,
        height: Math.max.apply(null, list.map(function (s) { return Number(s.y) + Number(s.height); })) - y };
};

MapTemplateEditor.prototype.withGroup = function (s) {
    var g = Number(this.custom(s).group) || 0, self = this;
    if (!g) return [s.id];
    return this.shapes.filter(function (o) { return (Number(self.custom(o).group) || 0) === g; }).map(function (o) { return o.id; });
};

MapTemplateEditor.prototype.select = function (ids) {
    var seen = {};
    this.selected = ids.filter(function (id) { var k = String(id); if (seen[k]) return false; seen[k] = true; return true; });
    // only the outlines change: the shapes stay the nodes they are, so a second click makes a double click
    if (!this.surface) return;
    this.surface.setSelection(this.selected);
    this.surface.drawOverlay();
    this.showStatus();
};

MapTemplateEditor.prototype.remember = function () {
    this.history.push(JSON.stringify(this.shapes));
    if (this.history.length > 100) this.history.shift();
    this.future = [];
    this.touched = true;
};

MapTemplateEditor.prototype.restore = function (from, to) {
    if (!from.length) return;
    to.push(JSON.stringify(this.shapes));
    this.shapes = JSON.parse(from.pop());
    var self = this;
    this.selected = this.selected.filter(function (id) { return !!self.byId(id); });
    this.render();
};

// ---- shapes ----

MapTemplateEditor.prototype.newShape = function (type, at) {
    var kind = MapTemplateLayout.kindOf({ type: type });
    var base = kind === "label" ? "Label" : kind === "image" ? "Image" : kind === "container" ? "Container" : type;
    var n = this.counters[base] || 0;
    this.counters[base] = n + 1;
    var s = MapTemplateLayout.create({ type: type, shape_data: { id: MapTemplateLayout.nextId(this.shapes), name: base + " " + n } });
    var snap = new MapTemplateLayout.Snapper(this.grid);
    s.x = Math.max(0, snap.snap(at.x));
    s.y = Math.max(0, snap.snap(at.y));
    this.remember();
    this.shapes.push(s);
    this.render();
    this.select([s.id]);
    return s;
};

MapTemplateEditor.prototype.addCascaded = function (type) {
    var view = this.viewSize(), c = this.cascade;
    var at = { x: 40 + 40 * c.n + c.shift, y: 40 + 40 * c.n };
    if (at.x > view.width - 40 || at.y > view.height - 40) {
        c.n = 0;
        c.shift += 40;
        at = { x: 40 + c.shift, y: 40 };
    }
    c.n += 1;
    return this.newShape(type, at);
};

MapTemplateEditor.prototype.paletteDrop = function (ev) {
    var type = this.dragging;
    this.dragging = undefined;
    if (!type || !this.surface) return;
    var r = this.surface.svg.getBoundingClientRect(), host = this.$surface[0].getBoundingClientRect();
    if (ev.clientX < host.left || ev.clientX > host.right || ev.clientY < host.top || ev.clientY > host.bottom) return;
    this.newShape(type, { x: (ev.clientX - r.left) / this.zoom, y: (ev.clientY - r.top) / this.zoom });
};

// ---- pointer ----

MapTemplateEditor.prototype.down = function (e) {
    var s = e.id !== undefined ? this.byId(e.id) : undefined;
    if (e.handle && s && !this.locked(s)) return "resize";
    // Shift held over the background or a locked shape pans the view
    if (e.mods.shift && (!s || this.locked(s))) return "pan";
    if (!s || this.locked(s)) return "marquee";
    if (this.selected.indexOf(s.id) < 0) {
        var ids = this.withGroup(s);
        this.select(e.mods.ctrl || e.mods.shift ? this.selected.concat(ids) : ids);
    }
    return "move";
};

MapTemplateEditor.prototype.moved = function (e) {
    var self = this;
    if (e.phase === "start") {
        this.before = JSON.stringify(this.shapes);
        this.starts = this.selectedShapes().filter(function (s) { return !self.locked(s); }).map(function (s) { return { s: s, x: Number(s.x), y: Number(s.y) }; });
        this.snapX = new MapTemplateLayout.Snapper(this.grid);
        this.snapY = new MapTemplateLayout.Snapper(this.grid);
    }
    if (!this.starts || !this.starts.length) return;
    var lead = this.starts[0];
    var nx = Math.max(0, this.snapX.snap(lead.x + e.dx)), ny = Math.max(0, this.snapY.snap(lead.y + e.dy));
    var dx = nx - lead.x, dy = ny - lead.y;
    this.starts.forEach(function (p) {
        p.s.x = Math.round(Math.max(0, p.x + dx) * 100) / 100;
        p.s.y = Math.round(Math.max(0, p.y + dy) * 100) / 100;
    });
    if (e.phase === "end") this.commit();
    this.render();
};

MapTemplateEditor.prototype.commit = function () {
    if (this.before !== undefined && this.before !== JSON.stringify(this.shapes)) {
        this.history.push(this.before);
        this.future = [];
        this.touched = true;
    }
    this.before = undefined;
};

MapTemplateEditor.prototype.resized = function (e) {
    var s = this.byId(e.id);
    if (!s || this.locked(s)) return;
    if (e.phase === "start") this.before = JSON.stringify(this.shapes);
    MapTemplateLayout.resizeTo(s, e.bounds, !!e.keep);
    if (MapTemplateLayout.TEXT_TYPES.indexOf(s.type) >= 0 && e.keep) {
        var size = MapTemplateLayout.textBoxSize(this.custom(s).font_size, s.name);
        s.width = size[0];
        s.height = size[1];
    }
    if (e.phase === "end") {
        if (s.type === "container") this.writeContainerSize();
        this.commit();
    }
    this.render();
};

MapTemplateEditor.prototype.marquee = function (e) {
    if (e.phase !== "end") return;
    var self = this, ids = [];
    this.shapes.forEach(function (s) {
        if (!self.locked(s) && DiagramSurface.contains(e.box, { x: Number(s.x), y: Number(s.y), width: Number(s.width), height: Number(s.height) })) {
            ids = ids.concat(self.withGroup(s));
        }
    });
    this.select(e.mods.ctrl || e.mods.shift ? this.selected.concat(ids) : ids);
};

MapTemplateEditor.prototype.clicked = function (e) {
    var s = e.id !== undefined ? this.byId(e.id) : undefined;
    if (!s || (this.locked(s) && e.mode === "marquee" && s.type === "container")) {
        if (!(e.mods.ctrl || e.mods.shift)) this.select([]);
        return;
    }
    var ids = this.withGroup(s);
    if (e.mods.ctrl || e.mods.shift) {
        var on = this.selected.indexOf(s.id) >= 0;
        this.select(on ? this.selected.filter(function (id) { return ids.indexOf(id) < 0; }) : this.selected.concat(ids));
    } else {
        this.select(ids);
    }
};

MapTemplateEditor.prototype.writeContainerSize = function () {
    var cont = this.container();
    if (!cont) return;
    this.c.setParamVal("gui/width", cont.width);
    this.c.setParamVal("gui/height", cont.height);
    if (typeof this.c.updateCustomData === "function") this.c.updateCustomData();
};

// ---- tools ----

MapTemplateEditor.prototype.movable = function () {
    var self = this;
    return this.selectedShapes().filter(function (s) { return s.type !== "container" && !self.locked(s); });
};

MapTemplateEditor.prototype.align = function (how) {
    var sel = this.selectedShapes();
    if (sel.length < 2) return;
    var b = this.box(sel), list = this.movable();
    var cx = sel.reduce(function (a, s) { return a + Number(s.x) + Number(s.width) / 2; }, 0) / sel.length;
    var cy = sel.reduce(function (a, s) { return a + Number(s.y) + Number(s.height) / 2; }, 0) / sel.length;
    this.remember();
    list.forEach(function (s) {
        if (how === "left") s.x = b.x;
        if (how === "center") s.x = cx - Number(s.width) / 2;
        if (how === "right") s.x = b.x + b.width - Number(s.width);
        if (how === "top") s.y = b.y;
        if (how === "middle") s.y = cy - Number(s.height) / 2;
        if (how === "bottom") s.y = b.y + b.height - Number(s.height);
        s.x = Math.round(Math.max(0, s.x) * 100) / 100;
        s.y = Math.round(Math.max(0, s.y) * 100) / 100;
    });
    this.render();
};

// Distribute: the first start and the last end stay; centres go to n evenly spaced points.
MapTemplateEditor.prototype.distribute = function (axis) {
    var self = this, pos = axis === "h" ? "x" : "y", len = axis === "h" ? "width" : "height";
    var list = this.selectedShapes().filter(function (s) { return s.type !== "container"; });
    if (list.length < 3) return;
    var first = list.reduce(function (a, s) { return Number(s[pos]) < Number(a[pos]) ? s : a; });
    var last = list.reduce(function (a, s) { return Number(s[pos]) + Number(s[len]) > Number(a[pos]) + Number(a[len]) ? s : a; });
    var c0 = Number(first[pos]) + Number(first[len]) / 2, c1 = Number(last[pos]) + Number(last[len]) / 2, n = list.length;
    var points = [];
    for (var i = 1; i < n - 1; i++) points.push(c0 + (c1 - c0) * i / (n - 1));
    this.remember();
    list.forEach(function (s) {
        if (s === first || s === last || self.locked(s) || !points.length) return;
        var c = Number(s[pos]) + Number(s[len]) / 2, k = 0;
        points.forEach(function (p, j) { if (Math.abs(p - c) < Math.abs(points[k] - c)) k = j; });
        s[pos] = Math.round((points[k] - Number(s[len]) / 2) * 100) / 100;
        points.splice(k, 1);
    });
    this.render();
};

// Move back / front by one place; the container stays the backmost.
MapTemplateEditor.prototype.restack = function (dir) {
    var self = this, list = this.shapes, moved = false;
    var sel = this.movable().map(function (s) { return list.indexOf(s); }).sort(function (a, b) { return dir < 0 ? a - b : b - a; });
    var floor = list.indexOf(this.container()) + 1;
    this.remember();
    sel.forEach(function (i) {
        var j = i + dir;
        if (j < floor || j >= list.length || self.selected.indexOf(list[j].id) >= 0) return;
        var t = list[i]; list[i] = list[j]; list[j] = t;
        moved = true;
    });
    if (!moved) this.history.pop();
    this.render();
};

MapTemplateEditor.prototype.cycle = function (dir) {
    if (!this.shapes.length) return;
    var at = this.selected.length ? this.shapes.indexOf(this.byId(this.selected[0])) : -1;
    var next = this.shapes[(at + dir + this.shapes.length) % this.shapes.length];
    this.select([next.id]);
    this.surface.reveal({ x: Number(next.x), y: Number(next.y), width: Number(next.width), height: Number(next.height) });
};

MapTemplateEditor.prototype.remove = function () {
    var self = this;
    var gone = this.selectedShapes().filter(function (s) { return s.type !== "container" && self.custom(s).removable !== false; });
    if (!gone.length) return;
    this.remember();
    this.shapes = this.shapes.filter(function (s) { return gone.indexOf(s) < 0; });
    this.render();
    this.select([]);
};

MapTemplateEditor.prototype.paste = function () {
    var self = this;
    if (!this.clipboard.length) return;
    this.remember();
    var ids = [];
    this.clipboard.forEach(function (text) {
        var s = JSON.parse(text);
        s.id = MapTemplateLayout.nextId(self.shapes);
        s.x = Math.round((Number(s.x) + Number(s.width) / 2) * 100) / 100;
        s.y = Math.round((Number(s.y) + Number(s.height) / 2) * 100) / 100;
        s.component_id = null;
        self.shapes.push(s);
        ids.push(s.id);
    });
    this.render();
    this.select(ids);
};

MapTemplateEditor.prototype.setZoom = function (z) {
    this.zoom = Math.min(2, Math.max(0.1, Math.round(z * 10) / 10));
    this.render();
};

MapTemplateEditor.prototype.act = function (a) {
    var self = this;
    switch (a) {
        case "undo": this.restore(this.history, this.future); break;
        case "redo": this.restore(this.future, this.history); break;
        case "zoom-reset": this.setZoom(1); break;
        case "zoom-out": this.setZoom(this.zoom - 0.1); break;
        case "zoom-in": this.setZoom(this.zoom + 0.1); break;
        case "back": this.restack(-1); break;
        case "front": this.restack(1); break;
        case "previous": this.cycle(-1); break;
        case "next": this.cycle(1); break;
        case "distribute-h": this.distribute("h"); break;
        case "distribute-v": this.distribute("v"); break;
        case "group":
            this.remember();
            MapTemplateLayout.groupShapes(this.shapes, this.selectedShapes());
            this.render();
            break;
        case "delete": this.remove(); break;
        case "names": this.names = !this.names; this.render(); break;
        case "cancel": this.cancelled = true; this.close(); break;
        default:
            if (["left", "center", "right", "top", "middle", "bottom"].indexOf(a) >= 0) this.align(a);
    }
    return self;
};

MapTemplateEditor.prototype.statusChanged = function ($i) {
    var v = Number($i.val()), self = this;
    if (!isFinite(v) || $i.val() === "") return;
    var sel = this.selectedShapes();
    if ($i.is(".zm-mte-x, .zm-mte-y")) {
        var b = this.box(sel);
        if (!b) return;
        var key = $i.is(".zm-mte-x") ? "x" : "y", d = Math.max(0, v) - b[key];
        this.remember();
        this.movable().forEach(function (s) { s[key] = Math.round((Number(s[key]) + d) * 100) / 100; });
    } else if ($i.is(".zm-mte-w, .zm-mte-h")) {
        if (v <= 0) return;
        var k = $i.is(".zm-mte-w") ? "width" : "height";
        this.remember();
        sel.filter(function (s) { return s.type !== "container" && !self.locked(s); }).forEach(function (s) {
            if (MapTemplateLayout.isLabel(s)) {
                if (k === "height") { s.custom = Object.assign({}, s.custom, { font_size: v }); s.height = v; s.width = MapTemplateLayout.textWidth(v, String(s.name || "").length); }
            } else s[k] = v;
        });
    } else if ($i.is(".zm-mte-cw, .zm-mte-ch")) {
        var cont = this.container();
        if (!cont || v < 0 || v > 10000) return;
        this.remember();
        cont[$i.is(".zm-mte-cw") ? "width" : "height"] = v;
        this.writeContainerSize();
    } else if ($i.is(".zm-mte-grid")) {
        this.grid = Math.max(0, Math.min(100, Math.round(v)));
        this.c.setParamVal("gui/mapgrid", this.grid);
        if (typeof this.c.updateCustomData === "function") this.c.updateCustomData();
    }
    this.render();
};

MapTemplateEditor.prototype.key = function (ev) {
    if (jQuery(ev.target).is("input, select, textarea") || this.$panel) return;
    var ctrl = ev.ctrlKey || ev.metaKey, k = ev.key, self = this;
    if (k === "Delete" || k === "Backspace") this.remove();
    else if (ctrl && (k === "c" || k === "C")) {
        this.clipboard = this.selectedShapes().filter(function (s) { return s.type !== "container"; }).map(function (s) { return JSON.stringify(s); });
    } else if (ctrl && (k === "v" || k === "V")) this.paste();
    else if (ctrl && (k === "g" || k === "G")) this.act("group");
    else if (/^Arrow/.test(k)) {
        var step = this.grid || 0.25, dx = k === "ArrowLeft" ? -step : k === "ArrowRight" ? step : 0, dy = k === "ArrowUp" ? -step : k === "ArrowDown" ? step : 0;
        var list = this.movable();
        if (!list.length) return;
        this.remember();
        list.forEach(function (s) { s.x = Math.max(0, Math.round((Number(s.x) + dx) * 100) / 100); s.y = Math.max(0, Math.round((Number(s.y) + dy) * 100) / 100); });
        this.render();
    } else return;
    ev.preventDefault();
    return self;
};

// ---- settings panel ----

// Shift held for SHIFT_HOLD ms keeps the proportion of the next resizes, until it is let go.
MapTemplateEditor.prototype.shiftKey = function (ev) {
    if (!ev || ev.key !== "Shift") return;
    var self = this, win = typeof window !== "undefined" ? window : undefined;
    var later = this.env.setTimeout || (win && win.setTimeout.bind(win)), stop = this.env.clearTimeout || (win && win.clearTimeout.bind(win));
    if (ev.type === "keydown") {
        if (this.shiftKeep || this.shiftTimer !== undefined || !later) return;
        this.shiftTimer = later(function () { self.shiftTimer = undefined; self.shiftKeep = true; }, MapTemplateEditor.SHIFT_HOLD);
        return;
    }
    if (this.shiftTimer !== undefined && stop) stop(this.shiftTimer);
    this.shiftTimer = undefined;
    this.shiftKeep = false;
};

// ---- settings panel ----

MapTemplateEditor.TEXT_ALIGN = [["left", "Left"], ["center", "Center"], ["right", "Right"]];
// Component types without the circle options.
MapTemplateEditor.NO_CIRCLE = ["textentry", "info", "info-text"];

MapTemplateEditor.prototype.settingsPanel = function (e) {
    var s = e.id !== undefined ? this.byId(e.id) : undefined;
    if (!s) return;
    this.closePanel();
    this.select([s.id]);
    var self = this, kind = MapTemplateLayout.kindOf(s), cs = this.custom(s), ns = MapTemplateEditor.NS;
    var text = MapTemplateLayout.TEXT_TYPES.indexOf(s.type) >= 0;
    var $p = jQuery("<div class=\"zm-mte-settings\" tabindex=\"-1\">");
    var row = function (label, $input) {
        var $l = jQuery("<label class=\"zm-mte-set\">").appendTo($p);
        jQuery("<span>").text(self.tr(label)).appendTo($l);
        return $input.appendTo($l);
    };
    var check = function (label, key, on) { return row(label, jQuery("<input type=\"checkbox\">").attr("data-key", key).prop("checked", !!on)); };
    var colour = function (label, key, alpha) {
        var $i = row(label, jQuery("<input type=\"text\" class=\"zm-mte-colour\">").attr("data-key", key).val(String(cs[key] || "")));
        if (jQuery.fn.spectrum) {
            var presets = typeof self.env.presets === "function" ? self.env.presets() || [] : [];
            // the picker opens over the page (the window would clip it); moving onto it does not leave the panel
            $i.spectrum({ color: String(cs[key] || ""), showAlpha: alpha, showInput: true, preferredFormat: "rgb", containerClassName: "zm-mte-picker",
                showPalette: presets.length > 0, palette: presets, allowEmpty: false,
                change: function (c) {
                    if (!c) return;
                    var v = c.toRgb();
                    $i.val(MapTemplateLayout.rgbaText({ r: v.r, g: v.g, b: v.b, a: alpha ? v.a : 1 })).trigger("change");
                } });
        }
        return $i;
    };
    var image = function () {
        return row("", jQuery("<button type=\"button\" class=\"zm-mte-change-image\">").text(self.tr("Change image")))
            .on("click" + ns, function () { self.changeImage(s); });
    };
    var inputs = {};
    if (kind === "container") {
        inputs.locked = check("Locked:", "locked", cs.locked === true);
        inputs.bg_color = colour("Background:", "bg_color", true);
        inputs.dash_color = colour("Border color:", "dash_color", true);
        image();
    } else if (kind === "label") {
        inputs.name = row("Label text:", jQuery("<input type=\"text\" maxlength=\"64\" data-key=\"name\">").val(String(s.name || "")));
        inputs.font_size = row("Font size:", jQuery("<input type=\"number\" min=\"1\" data-key=\"font_size\">").val(String(cs.font_size)));
        inputs.font_color = colour("Text color:", "font_color", true);
    } else if (kind === "image") {
        image();
        inputs.width = row("Width:", jQuery("<input type=\"number\" min=\"1\" maxlength=\"5\" data-key=\"width\">").val(String(s.width)));
        inputs.height = row("Height:", jQuery("<input type=\"number\" min=\"1\" maxlength=\"5\" data-key=\"height\">").val(String(s.height)));
        inputs.name = row("Component name:", jQuery("<input type=\"text\" maxlength=\"64\" data-key=\"name\">").val(String(s.name || "")));
    } else {
        inputs.name = row("Component name:", jQuery("<input type=\"text\" maxlength=\"64\" data-key=\"name\">").val(String(s.name || "")));
        if (MapTemplateEditor.NO_CIRCLE.indexOf(s.type) < 0) {
            inputs.circle_icon = check("Disable circle icon:", "circle_icon", cs.circle_icon === true);
            inputs.circle_icon_background = check("Color to circle icon:", "circle_icon_background", cs.circle_icon_background !== false);
        }
        var modes = MapComponent.viewModes(cs.viewmodelist);
        if (modes.length) {
            var $vm = jQuery("<select data-key=\"viewmode\">");
            modes.forEach(function (m) { jQuery("<option>").val(String(m.id)).text(self.tr(m.label)).appendTo($vm); });
            inputs.viewmode = row("Viewmode:", $vm.val(String(cs.viewmode || 0)));
        }
        if (s.type === "info") inputs.font_color = colour("Text color:", "font_color", true);
        if (text) {
            inputs.font_size = row("Font size:", jQuery("<input type=\"number\" min=\"1\" data-key=\"font_size\">").val(String(cs.font_size)));
            var $al = jQuery("<select data-key=\"text_align\">");
            MapTemplateEditor.TEXT_ALIGN.forEach(function (a) { jQuery("<option>").val(a[0]).text(self.tr(a[1])).appendTo($al); });
            inputs.text_align = row("Text align:", $al.val(String(cs.text_align || "left").toLowerCase()));
        }
        inputs.blink = check("Blink when active:", "blink", cs.blinkIconComponent === "itself");
    }
    if (kind !== "container") inputs.list_order = row("List order:", jQuery("<input type=\"number\" min=\"0\" data-key=\"list_order\">").val(String(cs.list_order)));
    $p.css({ position: "absolute" }).appendTo(this.$surface.parent());
    // at the pointer, kept inside the surface
    var host = this.$surface[0].getBoundingClientRect(), pw = $p.outerWidth() || 260, ph = $p.outerHeight() || 200;
    var left = Math.min(Math.max(0, (e.point ? e.point.x * this.zoom : 0) - this.$surface[0].scrollLeft), Math.max(0, host.width - pw));
    var top = Math.min(Math.max(0, (e.point ? e.point.y * this.zoom : 0) - this.$surface[0].scrollTop), Math.max(0, host.height - ph));
    var offset = this.$surface.position();
    $p.css({ left: (offset.left + left) + "px", top: (offset.top + top) + "px" });
    $p.on("keydown" + ns, function (ev) {
        if (ev.key === "Enter") { self.applyPanel(s, inputs); self.closePanel(); ev.preventDefault(); }
        else if (ev.key === "Escape") { self.closePanel(); ev.preventDefault(); ev.stopPropagation(); }
    });
    $p.on("change" + ns, "input[type=checkbox], select, .zm-mte-colour", function () { self.applyPanel(s, inputs, jQuery(this).attr("data-key")); });
    $p.on("mouseleave" + ns, function (ev) {
        if (self.picking || jQuery(ev.relatedTarget).closest(".zm-mte-picker").length) return;
        self.closePanel();
    });
    this.$panel = $p;
    $p.find("input:not(.zm-mte-colour), select").first().trigger("focus");
};

// "Change image": a picture picked by the host's dialog becomes the shape's picture as a PNG data
// address; an image keeps its height and takes the picture's proportion.
MapTemplateEditor.prototype.changeImage = function (s) {
    var self = this;
    if (typeof this.env.pickImage !== "function") return Promise.resolve(false);
    this.picking = true;
    return Promise.resolve(this.env.pickImage()).then(function (pic) {
        self.picking = false;
        if (!pic || !self.$root || !MapTemplateLayout.safePicture(pic.data) || !MapTemplateLayout.safePicture(pic.data).data) return false;
        var w = Number(pic.width), h = Number(pic.height);
        self.remember();
        s.image = { path: pic.data, width: w > 0 ? w : s.width, height: h > 0 ? h : s.height };
        if (MapTemplateLayout.kindOf(s) === "image" && w > 0 && h > 0) s.width = Math.round(Number(s.height) * w / h * 100) / 100;
        self.closePanel();
        self.render();
        return true;
    }, function (e) {
        self.picking = false;
        self.log("warn", "map template picture not read: " + (e && e.message ? e.message : e));
        return false;
    });
};

MapTemplateEditor.prototype.applyPanel = function (s, inputs, changed) {
    this.remember();
    var self = this, kind = MapTemplateLayout.kindOf(s), before = this.custom(s);
    var num = function ($i) { var v = Number($i.val()); return isFinite(v) && $i.val() !== "" ? v : undefined; };
    var set = function (o) { s.custom = Object.assign({}, s.custom, o); };
    var grow = function (d) { s.width = Math.max(1, Number(s.width) + d); s.height = Math.max(1, Number(s.height) + d); };
    if (inputs.locked) set({ locked: inputs.locked.prop("checked") });
    if (inputs.name) s.name = String(inputs.name.val());
    ["bg_color", "dash_color", "font_color"].forEach(function (k) {
        var c = inputs[k] ? MapTemplateLayout.parseColour(inputs[k].val()) : undefined;
        if (!c) return;
        var o = {};
        o[k] = MapTemplateLayout.rgbaText(c);
        // an opaque border is solid
        if (k === "dash_color") o.dash_type = c.a >= 1 ? "solid" : "longDashDot";
        set(o);
    });
    if (inputs.font_size && num(inputs.font_size) > 0) {
        set({ font_size: num(inputs.font_size) });
        if (kind === "label") s.height = num(inputs.font_size);
    }
    if (inputs.text_align) set({ text_align: String(inputs.text_align.val()) });
    // each circle option grows or shrinks the shape by a pixel
    if (inputs.circle_icon && inputs.circle_icon.prop("checked") !== (before.circle_icon === true)) {
        set({ circle_icon: inputs.circle_icon.prop("checked") });
        grow(inputs.circle_icon.prop("checked") ? 1 : -1);
    }
    if (inputs.circle_icon_background && inputs.circle_icon_background.prop("checked") !== (before.circle_icon_background !== false)) {
        set({ circle_icon_background: inputs.circle_icon_background.prop("checked") });
        grow(inputs.circle_icon_background.prop("checked") ? 1 : -1);
    }
    if (inputs.viewmode) {
        var mode = Number(inputs.viewmode.val()), was = Number(before.viewmode) || 0;
        if (mode === 2 && was !== 2) {
            // the size is kept for view mode 2, which draws no circle
            set({ viewmode: 2, onlytext_mode: { width: Number(s.width), height: Number(s.height), factor: 0.33 }, circle_icon: true });
        } else if (mode !== 2 && was === 2) {
            var ot = this.custom(s).onlytext_mode || {};
            if (Number(ot.width) > 0 && Number(ot.height) > 0) { s.width = Number(ot.width); s.height = Number(ot.height); }
            set({ viewmode: mode });
        } else set({ viewmode: mode });
    }
    if (inputs.blink) set({ blinkIconComponent: inputs.blink.prop("checked") ? "itself" : "never", blinkIconComponentValue: "1" });
    if (kind === "label") s.width = Math.round(MapTemplateLayout.textWidth(this.custom(s).font_size, String(s.name).length) * 100) / 100;
    if (MapTemplateLayout.TEXT_TYPES.indexOf(s.type) >= 0 && Number(this.custom(s).viewmode) !== 2) {
        var size = MapTemplateLayout.textBoxSize(this.custom(s).font_size, s.name);
        s.width = size[0];
        s.height = size[1];
    }
    if (inputs.width && num(inputs.width) > 0) s.width = num(inputs.width);
    if (inputs.height && num(inputs.height) > 0) s.height = num(inputs.height);
    if (inputs.list_order && num(inputs.list_order) !== undefined && changed === undefined &&
        Math.round(num(inputs.list_order)) !== Number(before.list_order)) MapTemplateLayout.setListOrder(this.shapes, s, Math.round(num(inputs.list_order)));
    this.render();
    return self;
};

MapTemplateEditor.prototype.closePanel = function () {
    if (!this.$panel) return;
    if (jQuery.fn.spectrum) this.$panel.find(".zm-mte-colour").each(function () { jQuery(this).spectrum("destroy"); });
    this.$panel.find("*").off(MapTemplateEditor.NS);
    this.$panel.off(MapTemplateEditor.NS).remove();
    this.$panel = null;
    if (this.$root) this.$root.trigger("focus");
};

// ---- import ----

MapTemplateEditor.prototype.importTemplate = function (uid) {
    var self = this, m = typeof this.env.model === "function" ? this.env.model() : undefined;
    var n = uid && m ? m.getComponentByUid(uid) : undefined;
    var layout = n ? MapTemplateLayout.layoutOf(n.data) : null;
    var reset = function () { self.$import.val(""); };
    if (!MapTemplateLayout.hasShapes(layout)) { reset(); return Promise.resolve(false); }
    var empty = !this.touched && this.shapes.length <= 1;
    var ask = empty ? Promise.resolve(true) : Promise.resolve(typeof this.env.confirm === "function" ? this.env.confirm(this.tr("Overwrite current map template?")) : false);
    return ask.then(function (yes) {
        reset();
        if (!yes || !self.$root) return false;
        self.remember();
        self.shapes = MapTemplateLayout.clearLinks(layout.components);
        self.selected = [];
        var cont = self.container();
        if (cont) self.writeContainerSize();
        self.render();
        return true;
    });
};

// ---- closing ----

MapTemplateEditor.prototype.layout = function () {
    return { uuid: this.c.UUID, components: JSON.parse(JSON.stringify(this.shapes)) };
};

MapTemplateEditor.prototype.close = function (quiet) {
    if (quiet) this.cancelled = true;
    if (this.$root && this.$root.dialog("instance")) this.$root.dialog("close");
};

MapTemplateEditor.prototype.closed = function () {
    var c = this.c, done = this.done;
    this.closePanel();
    try {
        var w = this.$root.dialog("widget");
        var off = w.offset() || { left: 0, top: 0 };
        if (this.env.storage) this.env.storage.setItem(MapTemplateEditor.SIZE_KEY, JSON.stringify({ width: Math.round(w.outerWidth()), height: Math.round(w.outerHeight()), x: Math.round(off.left), y: Math.round(off.top) }));
    } catch (e) { this.log("warn", "map template window size not kept: " + (e && e.message ? e.message : e)); }
    if (!this.cancelled && typeof this.env.save === "function") {
        try { this.env.save(c, this.layout()); } catch (e) { this.log("error", "map template not saved: " + (e && e.message ? e.message : e)); }
    }
    jQuery(document).off(MapTemplateEditor.NS);
    jQuery(window).off(MapTemplateEditor.NS);
    this.shiftKey({ type: "keyup", key: "Shift" });
    if (this.surface) this.surface.destroy();
    this.surface = null;
    this.$root.off(MapTemplateEditor.NS).find("*").off(MapTemplateEditor.NS);
    this.$root.dialog("destroy").remove();
    this.$root = null;
    this.c = null;
    if (typeof done === "function") done();
};

MapTemplateEditor.prototype.destroy = function () { this.close(true); };
