// The layout of a map template component (`gui/templateData`: {uuid, components}) and the rules over
// it: shapes and their defaults, links between templates, bindings to components, snapping, list
// order, grouping, `customData` and the app-UI record. Components are the model's Component objects;
// a model is anything with `walkComponents(fn(node))` and `getComponentByUid(uid)`.
var MapTemplateLayout = (function () {
    var PLACEHOLDER = "./assets/icons/halvec/svg/image.svg";
    var PICTURES = "./assets/icons/halvec/svg/components/";
    var TEXT_TYPES = ["textentry", "info", "info-text"];
    // the template editor's own names, over the widget table's
    var VIEW_MODE_NAMES = { 5: "Classic With Text" };
    var VIEW_MODES = {
        "switch": [0, 1, 3], "lock": [0, 1, 3], "slider": [0, 1, 3], "shutter": [0, 1, 3], "rgb-light": [0, 1, 3],
        "pulse": [0, 1, 2, 3], "info-color": [0, 2], "info-text": [0, 2], "info": [0, 2], "dimmer": [0], "timereditor": [0],
        "combo": [0, 1, 2, 3, 5], "seeker": [0, 1, 2, 3], "tuner": [0, 1, 2, 3, 4], "thermostat": [0, 3, 4], "timed-thermostat": [1, 3]
    };
    var SEEKER_NAMES = { 2: "No label" };
    // Palette types besides the library's "Home Automation" group.
    var EXTRA_TYPES = ["textentry", "datepicker", "time_interval", "bargraph", "timed-thermostat", "clima-thermostat-v2",
        "timereditor", "eventlist", "scenario", "remoteScenario", "smart_scenario", "custom_widget", "goto", "chart", "access_control_guest"];
    var TYPE_WORDS = { "info-color": "color Info", "info-text": "text Info", "combo": "drop Down", "scenario": "user Scenario",
        "textentry": "text Entry", "chart_energy": "energy Chart" };
    var ACCEPTED = { "chart": ["chart", "chart_energy"] };

    function copy(v) { return v === undefined ? undefined : JSON.parse(JSON.stringify(v)); }
    function isRecord(v) { return v !== null && typeof v === "object" && !Array.isArray(v); }
    function given(v) { return v !== undefined && v !== null && v !== ""; }
    function r2(n) { return Math.round(Number(n) * 100) / 100; }
    function num(v) { return typeof v === "number" ? v : (typeof v === "string" && v.trim() !== "" ? Number(v) : NaN); }

    function textWidth(fontSize, length) {
        return Math.max(1, 0.483403 * (Number(fontSize) - 0.465776) * Number(length));
    }

    // A colour text ("#rgb", "#rrggbb", "#rrggbbaa", "rgb(...)", "rgba(...)") as {r, g, b, a}; else undefined.
    function parseColour(v) {
        var t = String(v === undefined || v === null ? "" : v).trim(), m;
        if ((m = /^#([0-9a-f])([0-9a-f])([0-9a-f])$/i.exec(t))) t = "#" + m[1] + m[1] + m[2] + m[2] + m[3] + m[3];
        if ((m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})?$/i.exec(t))) {
            return { r: parseInt(m[1], 16), g: parseInt(m[2], 16), b: parseInt(m[3], 16), a: m[4] ? Math.round(parseInt(m[4], 16) / 255 * 100) / 100 : 1 };
        }
        m = /^rgba?\(\s*([\d.]+)\s*,\s*([\d.]+)\s*,\s*([\d.]+)\s*(?:,\s*([\d.]+)\s*)?\)$/i.exec(t);
        if (!m) return undefined;
        var c = [m[1], m[2], m[3]].map(function (x) { return Math.min(255, Math.round(Number(x))); });
        var a = m[4] === undefined ? 1 : Math.min(1, Number(m[4]));
        return [c[0], c[1], c[2], a].every(isFinite) ? { r: c[0], g: c[1], b: c[2], a: a } : undefined;
    }

    // {r, g, b, a} as "rgba(r,g,b,a)", the opacity with at most 2 decimals.
    function rgbaText(c) {
        return "rgba(" + [c.r, c.g, c.b].map(function (x) { return Math.round(x); }).join(",") + "," + (Math.round(Number(c.a) * 100) / 100) + ")";
    }

    function kindOf(shape) {
        var t = shape ? shape.type : undefined;
        return t === "container" || t === "label" || t === "image" ? t : "component";
    }

    function viewModes(type) {
        return MapComponent.viewModeList(VIEW_MODES[type], type === "seeker" ? Object.assign({}, VIEW_MODE_NAMES, SEEKER_NAMES) : VIEW_MODE_NAMES);
    }

    // A text box: as wide as the text rule gives plus 30, the font size plus 10 high.
    function textBoxSize(fontSize, name) {
        var f = Number(fontSize) > 0 ? Number(fontSize) : 20;
        return [r2(textWidth(f, String(name === undefined ? "" : name).length) + 30), r2(f + 10)];
    }

    // The box a shape is drawn in on the editor's surface: labels at their stored size, a view mode 2
    // shape by its `onlytext_mode`, every other shape one pixel larger each way than stored (the frame).
    function drawnBounds(s) {
        var cs = settings(s), kind = kindOf(s);
        var b = { x: num(s.x), y: num(s.y), width: num(s.width), height: num(s.height) };
        if (kind === "label") return b;
        if (kind === "component" && Number(cs.viewmode) === 2) {
            var ot = isRecord(cs.onlytext_mode) ? cs.onlytext_mode : {};
            var h = (num(ot.height) > 0 ? num(ot.height) : b.height) * 0.33;
            b.height = r2(h);
            b.width = r2(textWidth(h * 0.85, String(s.name === undefined ? "" : s.name).length) + 18);
            return b;
        }
        b.width += 1;
        b.height += 1;
        return b;
    }

    // A resize to the drawn box b (the proportion already kept by the surface when keep is set): a
    // label's font size becomes its height and its width follows the text rule; a text box's font
    // size becomes the height less 12; a view mode 2 shape keeps the new size in `onlytext_mode`;
    // any other shape stores the new size less 1.
    function resizeTo(s, b, keep) {
        var cs = settings(s), kind = kindOf(s);
        s.x = r2(Math.max(0, b.x));
        s.y = r2(Math.max(0, b.y));
        if (!(b.width > 0 && b.height > 0 && isFinite(b.width) && isFinite(b.height))) return s;
        if (kind === "label") {
            var size = Math.max(1, Math.round(b.height));
            s.custom = Object.assign({}, s.custom, { font_size: size });
            s.height = size;
            s.width = r2(textWidth(size, String(s.name || "").length));
            return s;
        }
        if (kind === "component" && Number(cs.viewmode) === 2) {
            var side = Math.round(b.height / 0.33 * 10) / 10;
            s.custom = Object.assign({}, s.custom, { onlytext_mode: { width: side, height: side, factor: 0.33, edited: true } });
            s.width = side;
            s.height = side;
            return s;
        }
        if (TEXT_TYPES.indexOf(s.type) >= 0 && keep) {
            s.custom = Object.assign({}, s.custom, { font_size: Math.max(1, Math.round(b.height) - 12) });
        }
        s.width = r2(Math.max(1, b.width - 1));
        s.height = r2(Math.max(1, b.height - 1));
        return s;
    }

    function picture(type) { return PICTURES + type + ".svg"; }

    // The `custom` defaults of a kind (component shapes by their type).
    function defaults(kind, type) {
        var base = { locked: false, removable: true, rotation: 0, group: 0 };
        if (kind === "container") {
            return Object.assign(base, { font_color: "rgba(153,255,255,1)", bg_color: "rgba(255,255,255,0)",
                dash_color: "rgba(128,128,128,0)", dash_type: "longDashDot", dash_width: 1, list_order: 0 });
        }
        if (kind === "image") return Object.assign(base, { font_size: 20, font_color: "rgba(153, 255, 255, 1)", list_order: 1 });
        if (kind === "label") {
            return Object.assign(base, { font_size: 20, font_color: "rgba(255,255,255,1)", keep_proportion: true, list_order: 1, is_label: true });
        }
        return Object.assign(base, { font_size: 20, text_align: "left", font_color: "rgba(255,255,255,1)", keep_proportion: false,
            main_color: "#add8e6", main_opacity: 0.2, component_type: type, viewmode: 0, viewmodelist: viewModes(type),
            circle_icon: false, circle_icon_background: true, list_order: 1 });
    }

    // A shape's settings: the defaults of its kind overridden key by key by the stored ones.
    function settings(shape) {
        var kind = kindOf(shape);
        return Object.assign(defaults(kind, shape.type), isRecord(shape.custom) ? shape.custom : {});
    }

    function nextId(shapes) {
        var top = 0;
        (shapes || []).forEach(function (s) { var n = Number(s && s.id); if (isFinite(n) && n > top) top = n; });
        return top + 1;
    }

    // A shape object (not drawn): {type, shape_data: {id, name, x, y, width, height, component_id, image, custom}}.
    function create(spec) {
        var type = spec && typeof spec.type === "string" ? spec.type : "label";
        var d = isRecord(spec && spec.shape_data) ? spec.shape_data : {};
        var kind = kindOf({ type: type });
        var custom = Object.assign(defaults(kind, type), isRecord(d.custom) ? copy(d.custom) : {});
        var size = { container: [150, 150], image: [170, 170], component: [128, 128] }[kind];
        var name = given(d.name) ? String(d.name) : (kind === "label" ? "Label" : kind === "image" ? "Image" : kind === "container" ? "Container" : type);
        if (kind === "label") size = [textWidth(custom.font_size, name.length), Number(custom.font_size)];
        if (TEXT_TYPES.indexOf(type) >= 0) size = textBoxSize(custom.font_size, name);
        var shape = {
            type: type, name: name, id: d.id,
            x: r2(isFinite(num(d.x)) ? num(d.x) : 0), y: r2(isFinite(num(d.y)) ? num(d.y) : 0),
            width: r2(isFinite(num(d.width)) && num(d.width) > 0 ? num(d.width) : size[0]),
            height: r2(isFinite(num(d.height)) && num(d.height) > 0 ? num(d.height) : size[1]),
            component_id: given(d.component_id) ? String(d.component_id) : null,
            custom: custom
        };
        if (kind === "image" || kind === "component") {
            var img = isRecord(d.image) ? copy(d.image) : {};
            shape.image = { path: given(img.path) ? String(img.path) : (kind === "image" ? PLACEHOLDER : picture(type)),
                width: img.width !== undefined ? img.width : size[0], height: img.height !== undefined ? img.height : size[1] };
        }
        return shape;
    }

    // Shapes for components given by type and name, in a locked "Main Container" spanning `area`;
    // each bound to the first listed component of that name (taken off the list).
    function addComponents(entries, components, area, offsetX, offsetY) {
        var pool = (components || []).slice();
        var a = Object.assign({ x: 0, y: 0, width: 150, height: 150 }, area || {});
        var out = [create({ type: "container", shape_data: { id: 1, name: "Main Container", x: a.x, y: a.y, width: a.width, height: a.height,
            custom: { locked: true, removable: false } } })];
        (entries || []).forEach(function (e, i) {
            var at = -1;
            for (var k = 0; k < pool.length; k++) if (pool[k] && pool[k].name === e.component_name) { at = k; break; }
            var bound = at >= 0 ? pool.splice(at, 1)[0] : undefined;
            out.push(create({ type: e.component_type, shape_data: { id: i + 2, name: e.component_name,
                x: a.x + (typeof offsetX === "function" ? offsetX(i) : 0), y: a.y + (typeof offsetY === "function" ? offsetY(i) : 0),
                component_id: bound ? String(bound.UId) : null } }));
        });
        return out;
    }

    // The stored layout, read from text or an object; null when there is none.
    function parse(v) {
        if (typeof v === "string") {
            if (v.trim() === "") return null;
            try { v = JSON.parse(v); } catch (e) { return null; }
        }
        if (!isRecord(v)) return null;
        var out = { uuid: given(v.uuid) ? String(v.uuid) : undefined, components: Array.isArray(v.components) ? copy(v.components).filter(isRecord) : [] };
        // missing ids take the next number above the highest
        var top = nextId(out.components) - 1;
        out.components.forEach(function (s) { if (!given(s.id)) s.id = ++top; });
        return out;
    }

    function layoutOf(c) { return c ? parse(c.getParamVal("gui/templateData")) : null; }
    function hasShapes(l) { return !!(l && l.components.length); }

    function clearLinks(shapes) {
        return (shapes || []).map(function (s) { var o = copy(s); o.component_id = null; return o; });
    }

    function isLabel(s) { return !!s && (s.type === "label" || (isRecord(s.custom) && s.custom.is_label === true)); }

    // The new layout's shapes, unbound, then the saved layout's bindings put back by shape id; the
    // label texts of a template that owns another layout are its own.
    function preserveLinks(saved, next) {
        var out = clearLinks(next && next.components);
        if (!hasShapes(saved)) return out;
        var byId = function (id) { for (var i = 0; i < out.length; i++) if (String(out[i].id) === String(id)) return out[i]; return undefined; };
        saved.components.forEach(function (s) {
            var n = byId(s.id);
            if (!n) return;
            if (isLabel(s) && given(s.name) && saved.uuid !== (next && next.uuid)) n.name = String(s.name);
            if (given(s.component_id)) n.component_id = String(s.component_id);
        });
        return out;
    }

    function templates(model) {
        var out = [];
        if (model && typeof model.walkComponents === "function") {
            model.walkComponents(function (n) { if (n && n.data && n.data.getType() === "maptemplate") out.push(n.data); });
        }
        return out;
    }

    function byUuid(model, uuid) {
        if (!given(uuid)) return undefined;
        return templates(model).filter(function (c) { return String(c.UUID) === String(uuid); })[0];
    }

    function store(c, layout) {
        c.setParamVal("gui/templateData", copy(layout));
        if (typeof c.updateCustomData === "function") c.updateCustomData();
    }

    function unlink(c) {
        c.setParamVal("gui/templatelinkedto", "None");
        c.removeParam("gui/templatelinkedto_uuid");
        c.setParamVal("gui/linkedTemplate", null);
        if (typeof c.updateCustomData === "function") c.updateCustomData();
    }

    function follow(c, layout) {
        var own = layoutOf(c);
        store(c, { uuid: own && own.uuid ? own.uuid : c.UUID, components: preserveLinks(own, layout) });
    }

    // T takes the layout L ("override": every binding cleared; "preserve": T's bindings kept), then
    // the templates linked to T and the chain of T's own links follow it. The walk ends at a template
    // without link, at T, at a template already reached or at a missing one (whose link is cleared).
    function updateMapJson(model, t, layout, mode) {
        var own = layoutOf(t);
        var next = { uuid: own && own.uuid ? own.uuid : t.UUID,
            components: mode === "override" ? clearLinks(layout && layout.components) : preserveLinks(own, parse(layout) || { components: [] }) };
        store(t, next);
        var done = {};
        done[String(t.UUID)] = true;
        templates(model).forEach(function (c) {
            if (c !== t && given(c.getParamVal("gui/linkedTemplate")) && String(c.getParamVal("gui/linkedTemplate")) === String(t.UUID)) {
                follow(c, next);
                done[String(c.UUID)] = true;
            }
        });
        var from = t, seen = {};
        seen[String(t.UUID)] = true;
        for (;;) {
            var link = from.getParamVal("gui/linkedTemplate");
            if (!given(link) || String(link) === String(t.UUID) || seen[String(link)]) break;
            var to = byUuid(model, link);
            if (!to) { unlink(from); break; }
            seen[String(to.UUID)] = true;
            follow(to, next);
            from = to;
        }
        return next;
    }

    // Whether the layout the editor holds differs from the stored one.
    function isChanged(c, layout) {
        var a = layoutOf(c), b = parse(layout);
        return JSON.stringify(a ? a.components : []) !== JSON.stringify(b ? b.components : []);
    }

    // The binding list's rows: shapes other than containers and images, in ascending list order.
    function bindingRows(layout) {
        var shapes = layout ? layout.components : [];
        return shapes.filter(function (s) { var k = kindOf(s); return k === "label" || k === "component"; })
            .map(function (s, i) { return { shape: s, order: Number(settings(s).list_order) || 0, i: i }; })
            .sort(function (a, b) { return a.order - b.order || a.i - b.i; })
            .map(function (e) { return e.shape; });
    }

    function acceptedTypes(type) { return ACCEPTED[type] ? ACCEPTED[type].slice() : [type]; }

    // The word shown for a type in the accepted list, first letter upper-cased.
    function typeWord(type) {
        var w = TYPE_WORDS[type] || type;
        return w.charAt(0).toUpperCase() + w.slice(1);
    }

    // Stores the shape's binding; a missing shape changes nothing.
    function bind(layout, id, uid) {
        var s = (layout ? layout.components : []).filter(function (x) { return String(x.id) === String(id); })[0];
        if (!s) return false;
        s.component_id = given(uid) && uid !== "None" ? String(uid) : null;
        return true;
    }

    function setLabel(layout, id, text) {
        var s = (layout ? layout.components : []).filter(function (x) { return String(x.id) === String(id); })[0];
        if (!s || !isLabel(s)) return false;
        s.name = String(text);
        return true;
    }

    // Bindings whose component is gone are cleared.
    function dropMissing(layout, exists) {
        (layout ? layout.components : []).forEach(function (s) { if (given(s.component_id) && !exists(s.component_id)) s.component_id = null; });
        return layout;
    }

    // "List order:" n: the shape takes n, a shape holding n moves to n + 1, and so on down the chain.
    function setListOrder(shapes, shape, n) {
        var order = Number(n);
        if (!isFinite(order)) return;
        var moving = shape, want = order, seen = [];
        while (moving && seen.indexOf(moving) < 0) {
            seen.push(moving);
            moving.custom = Object.assign({}, moving.custom, { list_order: want });
            var holder = shapes.filter(function (s) {
                return s !== moving && seen.indexOf(s) < 0 && kindOf(s) !== "container" && Number(settings(s).list_order) === want;
            })[0];
            moving = holder;
            want += 1;
        }
    }

    // Grid snapping with a running drift: {snap(p, direction)} over grid g (0 leaves positions free).
    function Snapper(g) {
        this.grid = Number(g) > 0 ? Number(g) : 0;
        this.drift = 0;
    }
    Snapper.prototype.snap = function (p) {
        var g = this.grid;
        if (!g) return p;
        var r = Math.round(p / g) * g, d = r - p;
        if (Math.abs(d) > 0 && Math.abs(d) < g) this.drift += d;
        if (Math.abs(this.drift) > g / 2) {
            r += this.drift < 0 ? g : -g;
            this.drift = 0;
        }
        return r === 0 ? 0 : r;
    };

    // Group shapes: all in group 0 -> the highest group + 1; all in one other group -> 0; else the lowest (1 for 0).
    function groupShapes(all, selected) {
        var list = (selected || []).filter(function (s) { return kindOf(s) !== "container"; });
        if (!list.length) return;
        var groups = list.map(function (s) { return Number(settings(s).group) || 0; });
        var same = groups.every(function (g) { return g === groups[0]; });
        var value;
        if (same && groups[0] === 0) value = Math.max.apply(null, (all || []).map(function (s) { return Number(settings(s).group) || 0; }).concat([0])) + 1;
        else if (same) value = 0;
        else { value = Math.min.apply(null, groups); if (value === 0) value = 1; }
        list.forEach(function (s) { s.custom = Object.assign({}, s.custom, { group: value }); });
    }

    // A picture address usable here (ProjectImages.safe): a PNG data address, a file under ./assets/ or
    // under ../project/assets/img/ without "." or ".." steps. Anything else is undefined (the placeholder).
    function safePicture(p) { return ProjectImages.safe(p); }

    // The flat `customData`: uid, plugin, version, uuid, tags, then every "gui" parameter but the layout.
    function customData(c) {
        var line = function (k, v) { return JSON.stringify(String(k)) + ":" + v + ",\n"; };
        var json = function (v) { return v === undefined ? "\"\"" : JSON.stringify(v); };
        var text = "{\n" + line("uid", "\"maptemplate\"") + line("plugin", "\"maptemplate\"") + line("pluginVersion", "\"1.0\"") +
            line("uuid", JSON.stringify(String(c.UUID === undefined ? "" : c.UUID)));
        var tags = c.getParamVal("tags");
        text += line("tags", JSON.stringify(tags === undefined ? "" : String(tags)));
        var data = c.getData();
        Object.keys(data).forEach(function (k) {
            if (k.indexOf("gui/") === 0 && k !== "gui/templateData") text += line(k.slice(4), json(data[k]));
        });
        return text.replace(/,\n$/, "\n") + "}";
    }

    // ---- app-UI record ----

    function sizeValue(v) {
        var n = num(v);
        return given(v) && isFinite(n) ? n : true;
    }

    // A data address picture as a file of the project's "img/templates" folder, named by its digest.
    function pictureAsset(conv, env, path, shape) {
        var safe = safePicture(path);
        if (!safe) return null;
        var img = shape.image || {};
        var w = sizeValue(img.width), h = sizeValue(img.height);
        if (safe.file) {
            var m = /^\.\.\/project\/assets\/(img\/.+)$/.exec(safe.file);
            if (!m) return null;
            conv.addAsset(conv.generatePemuAssetImage(m[1], w, h));
            return m[1];
        }
        var digest = env.digest(safe.data);
        if (!digest) return null;
        var rel = "img/templates/" + digest + ".png";
        if (env.write) {
            try { env.write("../project/assets/" + rel, safe.data.slice(safe.data.indexOf(",") + 1)); } catch (e) {
                conv.log("warn", "map template picture not written: " + (e && e.message ? e.message : e));
                return null;
            }
        }
        conv.addAsset(conv.generatePemuAssetImage(rel, w, h));
        return rel;
    }

    // The template's app-UI record; env: {digest(text) -> hex, write(path, base64)}.
    function toPemu(c, conv, widgetId, env) {
        env = env || {};
        var layout = layoutOf(c);
        var style = {}, rotation = 0, offset = { x: 0, y: 0 }, nodes = [];
        var selfId = given(c.getParamVal("pemuComponentId")) ? c.getParamVal("pemuComponentId") : widgetId;
        (layout ? layout.components : []).forEach(function (s) {
            var kind = kindOf(s), cs = settings(s);
            var x = num(s.x), y = num(s.y), w = num(s.width), h = num(s.height);
            if (![x, y, w, h].every(isFinite)) { conv.log("warn", "map template " + c.UId + ": shape " + s.id + " has no usable bounds"); return; }
            var node = { id: s.id, type: kind === "component" ? s.type : kind, x: x, y: y, width: w, height: h, z: Number(cs.list_order) || 0,
                rotation: Number(cs.rotation) || 0, config: {} };
            if (kind === "container") {
                node.config.style = { borderColor: cs.dash_color, borderWidth: cs.dash_width, backgroundColor: cs.bg_color, color: cs.font_color };
                style = copy(node.config.style);
                rotation = node.rotation;
                offset = { x: x, y: y };
            } else if (kind === "label") {
                node.config = { name: s.name, style: { color: cs.font_color, fontSize: cs.font_size } };
            } else if (kind === "image") {
                var src = s.image && s.image.path !== PLACEHOLDER ? pictureAsset(conv, env, s.image.path, s) : null;
                node.config = { src: src, placeholder: s.name, imageWidth: sizeValue(s.image && s.image.width), imageHeight: sizeValue(s.image && s.image.height) };
            } else {
                var rec = conv.record(s.component_id);
                if (!rec) { conv.log("warn", "map template " + c.UId + ": shape " + s.id + " is bound to no component"); return; }
                node.config = { name: s.name, hidden: cs.hidden === true, style: { color: cs.font_color, fontSize: cs.font_size, textAlign: cs.textAlign || cs.text_align },
                    hasCircleIcon: !cs.circle_icon, colorTarget: cs.circle_icon_background === false ? "icon" : "background",
                    viewMode: conv.viewModesMap && conv.viewModesMap[Number(cs.viewmode) || 0] !== undefined ? conv.viewModesMap[Number(cs.viewmode) || 0] : null,
                    detailViewMode: conv.detailViewModesMap && conv.detailViewModesMap[Number(cs.detailViewmode) || 0] !== undefined
                        ? conv.detailViewModesMap[Number(cs.detailViewmode) || 0] : null };
                try {
                    var id = String(selfId) + "_" + s.id;
                    var made = conv.zelComponentToPemu(rec, { id: id, origin: widgetId }, true, false);
                    if (made) node.config.widgetId = made.id;
                } catch (e) {
                    conv.log("error", "map template " + c.UId + ": " + (e && e.message ? e.message : e));
                }
            }
            nodes.push(node);
        });
        nodes.forEach(function (n) { if (n.type !== "container") { n.x = r2(n.x - offset.x); n.y = r2(n.y - offset.y); } });
        nodes.sort(function (a, b) { return a.z - b.z; });
        var W = sizeValue(c.getParamVal("gui/width")), H = sizeValue(c.getParamVal("gui/height"));
        var preview = conv.record(c.getParamVal("gui/showtemplate"));
        var previewId = null;
        if (preview) {
            var p = conv.zelComponentToPemu(preview, {}, true, true);
            previewId = p ? p.id : null;
        }
        var maxScale = num(c.getParamVal("gui/mapMaxScale"));
        return {
            widgetConfig: { renderId: "MapTemplateWidget", aspectRatio: typeof W === "number" && typeof H === "number" && H ? W / H : 1 },
            detailConfig: { renderId: "MapTemplateDetail" },
            config: { width: W, height: H, rotation: rotation, maxScale: isFinite(maxScale) && maxScale > 0 ? maxScale : 1, style: style,
                templateGrid: sizeValue(c.getParamVal("gui/mapgrid")), templateNodes: nodes, previewComponentId: previewId }
        };
    }

    // What a map page draws of a template: its shapes inside the widget's box, the container one
    // pixel smaller each way. [{kind, x, y, width, height, name, color, fill, picture}]
    function snapshot(c, box) {
        var layout = layoutOf(c);
        if (!hasShapes(layout)) return [];
        var cont = layout.components.filter(function (s) { return kindOf(s) === "container"; })[0] || layout.components[0];
        var cw = num(cont.width) || 1, ch = num(cont.height) || 1;
        var sx = box.width / cw, sy = box.height / ch;
        return layout.components.map(function (s) {
            var kind = kindOf(s), cs = settings(s);
            var x = (num(s.x) - num(cont.x)) * sx, y = (num(s.y) - num(cont.y)) * sy, w = num(s.width) * sx, h = num(s.height) * sy;
            if (![x, y, w, h].every(isFinite) || w <= 0 || h <= 0) return null;
            if (kind === "container") { w = Math.max(0, w - 1); h = Math.max(0, h - 1); }
            var safe = s.image ? safePicture(s.image.path) : undefined;
            return { kind: kind, x: x, y: y, width: w, height: h, name: String(s.name === undefined ? "" : s.name),
                color: kind === "container" ? cs.dash_color : cs.font_color, fill: kind === "container" ? cs.bg_color : cs.main_color,
                fontSize: (Number(cs.font_size) || 20) * sy, picture: safe ? (safe.data || safe.file) : undefined };
        }).filter(Boolean);
    }

    return {
        PLACEHOLDER: PLACEHOLDER, PICTURES: PICTURES, TEXT_TYPES: TEXT_TYPES, EXTRA_TYPES: EXTRA_TYPES,
        textWidth: textWidth, textBoxSize: textBoxSize, drawnBounds: drawnBounds, resizeTo: resizeTo, parseColour: parseColour,
        rgbaText: rgbaText, kindOf: kindOf, viewModes: viewModes, picture: picture, defaults: defaults, settings: settings,
        nextId: nextId, create: create, addComponents: addComponents, parse: parse, layoutOf: layoutOf, hasShapes: hasShapes,
        clearLinks: clearLinks, preserveLinks: preserveLinks, templates: templates, byUuid: byUuid, store: store, unlink: unlink,
        updateMapJson: updateMapJson, isChanged: isChanged, bindingRows: bindingRows, acceptedTypes: acceptedTypes, typeWord: typeWord,
        bind: bind, setLabel: setLabel, dropMissing: dropMissing, setListOrder: setListOrder, Snapper: Snapper, groupShapes: groupShapes,
        safePicture: safePicture, customData: customData, toPemu: toPemu, snapshot: snapshot, isLabel: isLabel
    };
})();

// The names project scripts call.
var create_map_component = MapTemplateLayout.create;
var add_map_components = MapTemplateLayout.addComponents;
