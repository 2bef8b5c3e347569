// The app-UI document of one user: widget nodes joined by their ids under root grids, with the icons
// and images they use listed as assets. Component types add their fields through `toPemu` and
// `iconsToPemu`, and call back into the operations below.
//
// UiToPemu(componentUids, componentTypes, env): UId -> component record, type -> (UId -> record).
// env (every key optional):
//   configuration    the app settings (info/pemu.json); else read with readJSON(PEMU_INFO)
//   readJSON(url)    a page JSON file, synchronously
//   model            the project model (component objects for the type hooks, linked interface parts)
//   skin             the skin document (default: the model's)
//   appIcons         component type -> (sprite id -> app icon id)
//   isAppIcon(id)    whether id names an app icon
//   imageInfo(path)  {width, height} of an image file
//   applicationPath  the application folder
//   md5(text)        lower-case hex digest
//   alert(text)      a failure the user must see
//   log(level, text)
function UiToPemu(componentUids, componentTypes, env) {
    this.env = env || {};
    this.componentUids = componentUids || {};
    this.componentTypes = componentTypes || {};
    this.widgets = {};
    this.uiAssets = {};
    this.locales = [];
    this.userLocale = undefined;
    this.titlesLocale = undefined;
    this.zelTree = [];
    this.zelTreeIds = [];
    this.viewModesMap = {
        0: "default", 1: "modal", 2: "only-text", 3: "hidden", 4: "open", 5: "default-with-text", 6: "center",
        7: "trigger", 10: "only-image"
    };
    this.detailViewModesMap = { 0: "modal", 1: "popup", 3: "hidden" };
    this.configuration = {};
    if (this.env.configuration && typeof this.env.configuration === "object") {
        this.configuration = this.env.configuration;
    } else {
        try {
            var read = typeof this.env.readJSON === "function" ? this.env.readJSON(UiToPemu.PEMU_INFO) : undefined;
            if (!read || typeof read !== "object") throw new Error(UiToPemu.PEMU_INFO + " could not be read");
            this.configuration = read;
        } catch (e) {
            this.log("error", "app interface settings: " + UiToPemu.message(e));
        }
    }
    this.user = {};
    this.presence = {};
    this.treeIds = {};
    this.madeIds = {};
    this.repeated = [];
}

UiToPemu.PEMU_INFO = "./info/pemu.json";
UiToPemu.ICONS_CELL = { width: 100, height: 102 };
UiToPemu.SOURCE_NAMES = { "ZELIcons": "zel-icons", "ZELIcons 2": "ZELIcons2", "ZELIcons 3": "ZELIcons3", "Tecno": "Tecnospa", "Audio": "audio" };
UiToPemu.TEXT_TYPES = ["info", "info-text", "textentry", "label"];
UiToPemu.ANIMATED = /\.(gif|apng|webp)/i;
UiToPemu.ASSETS_PREFIX = "../project/assets/";
UiToPemu.DEVICE_GRIDS = ["lighting", "sockets", "motorizations", "climate"];

// Function grids: the types and tags of their members; `real` grids list members as they are.
UiToPemu.FUNCTION_GRIDS = {
    "lighting": { types: ["dimmer", "rgb-light"], tags: ["Light"], fullWidth: true },
    "sockets": { types: [], tags: ["Socket"], fullWidth: true },
    "motorizations": { types: ["shutter"], tags: ["Gate", "Motorizations"], fullWidth: true },
    "climate": { types: ["thermostat", "clima-thermostat", "clima-thermostat-v2", "timed-thermostat"], tags: ["Temperature"], fullWidth: true },
    "scenarios": { types: ["scenario", "remoteScenario"], tags: ["Scenarios"], fullWidth: false },
    "multimedia": { types: ["sonos", "wiim-player", "spotify", "denonavr", "tvlg", "tvsony", "tvapple", "tvsamsung"], tags: ["Multimedia"], fullWidth: false },
    "energy": { types: ["energy_overview"], tags: ["Energy"], fullWidth: false },
    "charts": { types: ["chart", "chart_energy"], tags: ["Charts"], fullWidth: true },
    "security": { types: ["satelIntegra", "avs", "ksenia"], tags: ["Security"], fullWidth: true },
    "access-control": { types: ["access_control_dealer", "access_control_pad", "access_control_user", "doorbell", "access_control_guest"], tags: [], fullWidth: true },
    "video-surveillance": { types: ["ipcamera"], tags: ["Cameras"], fullWidth: false },
    "sharing-interfaces": { types: ["sharing_interface"], tags: ["Home Sharing"], fullWidth: false, real: true, managed: true },
    "weather-stations": { types: [], tags: ["Weather Station"], fullWidth: true },
    "irrigation": { types: ["irrigation"], tags: ["Irrigation"], fullWidth: true },
    "web-pages": { types: ["web", "browser"], tags: [], fullWidth: true },
    "sip-center": { types: ["sip-contacts"], tags: [], fullWidth: true }
};

UiToPemu.message = function (e) { return e && e.message ? e.message : String(e); };

UiToPemu.given = function (v) { return v !== undefined && v !== null && v !== ""; };

UiToPemu.prototype.log = function (level, text) {
    if (typeof this.env.log === "function") this.env.log(level, text);
    else if (typeof console !== "undefined") console[level === "error" ? "error" : level === "warn" ? "warn" : "log"](text);
};

UiToPemu.prototype.copy = function (v) { return ModelCopy.deep(v); };

UiToPemu.prototype.merge = function () { return ModelCopy.merge.apply(null, arguments); };

UiToPemu.prototype.skin = function () {
    if (this.env.skin) return this.env.skin;
    return this.env.model && this.env.model.skin ? this.env.model.skin : {};
};

UiToPemu.prototype.levelSettings = function (level) {
    var grids = this.configuration.grids || {};
    var s = this.copy(grids[level] || {});
    ["gridConfig", "size", "widgetConfig", "config", "detailConfig"].forEach(function (k) {
        if (!ModelCopy.isPlainObject(s[k])) s[k] = {};
    });
    return s;
};

// ---------- components ----------

UiToPemu.prototype.record = function (uid) {
    if (!UiToPemu.given(uid) || uid === "None") return undefined;
    return Object.prototype.hasOwnProperty.call(this.componentUids, String(uid)) ? this.componentUids[String(uid)] : undefined;
};

UiToPemu.prototype.componentObject = function (rec) {
    var m = this.env.model;
    if (!rec || !m) return undefined;
    var node = m.getComponentByUid(rec.UId);
    return node && node.data ? node.data : undefined;
};

UiToPemu.prototype.pemuId = function (rec) {
    var id = rec ? rec.pemuComponentId : undefined;
    return UiToPemu.given(id) && id !== "None" ? String(id) : null;
};

UiToPemu.prototype.typeName = function (rec, shown) {
    if (!shown) return "LinkedGrid";
    if (!rec) return "Missing";
    var t = String(rec.type || "");
    if (t === "maptemplate") return "MapTemplate";
    return t.charAt(0).toUpperCase() + t.slice(1);
};

UiToPemu.prototype.componentTags = function (rec) {
    // every function grid asks for every record's tags: a conversion reads them once per record
    var cache = this.tagsRead;
    if (cache && rec && typeof rec === "object" && cache.has(rec)) return cache.get(rec).slice();
    var tags = rec ? rec.tags : undefined;
    if (!UiToPemu.given(tags)) return [];
    var list = Array.isArray(tags) ? tags : String(tags).split("|");
    list = list.map(function (t) { return String(t).trim(); }).filter(function (t) { return t !== ""; });
    if (cache && rec && typeof rec === "object") cache.set(rec, list.slice());
    return list;
};

UiToPemu.prototype.hookRecord = function (rec, widgetId) {
    var c = this.componentObject(rec);
    if (!c) return {};
    try {
        var r = c.encodePemuJSON(this, widgetId);
        return ModelCopy.isPlainObject(r) ? r : {};
    } catch (e) {
        this.log("error", "toPemu of " + rec.UId + ": " + UiToPemu.message(e));
        return {};
    }
};

UiToPemu.prototype.hookIcons = function (rec) {
    var c = this.componentObject(rec);
    if (!c) return [];
    try {
        var list = c.encodeIconsToPemu(this);
        return Array.isArray(list) ? list : [];
    } catch (e) {
        this.log("error", "iconsToPemu of " + rec.UId + ": " + UiToPemu.message(e));
        return [];
    }
};

// ---------- icons and assets ----------

UiToPemu.prototype.isAppIcon = function (id) {
    return typeof this.env.isAppIcon === "function" && UiToPemu.given(id) && this.env.isAppIcon(String(id)) === true;
};

UiToPemu.prototype.zelIconSourceToPemuAssetSource = function (icon) {
    if (!icon || typeof icon !== "object") return undefined;
    var s = UiToPemu.given(icon.iconsPanId) ? String(icon.iconsPanId) : (UiToPemu.given(icon.srcId) ? String(icon.srcId) : "");
    if (s === "") return undefined;
    var n = s.replace(/^icons\//, "").split("/").pop();
    if (n.indexOf(".svg") >= 0) s = n.replace(".svg", "");
    if (UiToPemu.ANIMATED.test(n) || this.isAppIcon(s)) return "icons/" + s;
    var names = UiToPemu.SOURCE_NAMES;
    if (Object.prototype.hasOwnProperty.call(names, s)) s = names[s];
    else if (Object.prototype.hasOwnProperty.call(names, String(icon.srcId))) s = names[String(icon.srcId)];
    if (!/\.[A-Za-z0-9]+$/.test(s)) s += ".png";
    return "icons/" + s;
};

UiToPemu.prototype.cellSize = function (icon) {
    if (icon && (icon.iconsPanId === "ZELIcons" || (!UiToPemu.given(icon.iconsPanId) && icon.srcId === "ZELIcons"))) {
        return { width: UiToPemu.ICONS_CELL.width, height: UiToPemu.ICONS_CELL.height };
    }
    var size = (icon && icon.size) || {};
    return { width: Number(size.w), height: Number(size.h) };
};

UiToPemu.prototype.spritePosition = function (icon) {
    var p = (icon && icon.position) || {};
    return { x: Math.abs(Number(p.x) || 0), y: Math.abs(Number(p.y) || 0) };
};

UiToPemu.prototype.getSpriteIconId = function (icon) {
    var source = this.zelIconSourceToPemuAssetSource(icon);
    if (source === undefined) return undefined;
    var p = this.spritePosition(icon);
    return source + "_x-" + p.x + "_y-" + p.y + ".png";
};

UiToPemu.prototype.generatePemuAssetIcon = function (source, x, y, width, height) {
    var name = String(source).replace(/^icons\//, "");
    if (this.isAppIcon(name)) return { id: name, md5: name, type: "svg", config: { width: width, height: height } };
    if (UiToPemu.ANIMATED.test(name)) {
        var id = "icons/" + name.split("/").pop();
        return { id: id, md5: id, type: "gif", config: { width: width, height: height } };
    }
    var ax = Math.abs(Number(x) || 0), ay = Math.abs(Number(y) || 0);
    var sid = source + "_x-" + ax + "_y-" + ay + ".png";
    return { id: sid, md5: sid, type: "sprite-icon", config: { spriteId: source, spriteX: ax, spriteY: ay, width: width, height: height } };
};

UiToPemu.prototype.generatePemuAssetImage = function (source, width, height) {
    return { id: source, md5: source, type: "image", config: { width: width, height: height } };
};

UiToPemu.prototype.generatePemuAssetSprite = function (id, config) {
    return { id: id, md5: id, type: "sprite", config: this.copy(config || {}) };
};

UiToPemu.prototype.addAsset = function (asset) {
    if (asset && !Object.prototype.hasOwnProperty.call(this.uiAssets, asset.id)) this.uiAssets[asset.id] = asset;
};

UiToPemu.prototype.iconColor = function (icon) {
    var on = icon.enableColors === true;
    var c = (on && icon.color) || {};
    return {
        enabled: on,
        R: on ? Number(c.R) : 255, G: on ? Number(c.G) : 255, B: on ? Number(c.B) : 255,
        A: icon.transparent === true ? 0 : 1
    };
};

// The icons object of a node from a list (keys "0", "1" ...) or from an object of key -> icon.
UiToPemu.prototype.generatePemuWidgetIcons = function (icons) {
    var self = this;
    var out = {};
    var keys = [];
    var entries = Array.isArray(icons) ? icons.map(function (icon, i) { return [String(i), icon]; })
        : Object.keys(icons || {}).filter(ModelCopy.isSafeKey).map(function (k) { return [k, icons[k]]; });
    entries.forEach(function (e) {
        var icon = e[1];
        if (!icon || typeof icon !== "object") return;
        var source = self.zelIconSourceToPemuAssetSource(icon);
        if (source === undefined) { self.log("warn", "icon without source skipped"); return; }
        var cell = self.cellSize(icon);
        var pos = icon.position || {};
        var asset = self.generatePemuAssetIcon(source, pos.x, pos.y, cell.width, cell.height);
        if (asset.type === "sprite-icon" && !Object.prototype.hasOwnProperty.call(self.uiAssets, source)) {
            var sheet = icon.setSize || {};
            self.addAsset(self.generatePemuAssetSprite(source, { width: Number(sheet.w), height: Number(sheet.h) }));
        }
        self.addAsset(asset);
        out[e[0]] = { id: asset.id, color: self.iconColor(icon) };
        keys.push(e[0]);
    });
    if (!out.DEFAULT && keys.length) out.DEFAULT = this.copy(out[keys[0]]);
    return out;
};

// The app icon in place of a sheet cell, when the user has the app, the skin supports it and the
// component's type maps that cell.
UiToPemu.prototype.substituteIcon = function (icon, rec) {
    if (!icon || typeof icon !== "object" || !rec) return icon;
    if (this.user.enablePemu !== true || this.skin().HasPemu !== true) return icon;
    var map = this.env.appIcons && Object.prototype.hasOwnProperty.call(this.env.appIcons, rec.type) ? this.env.appIcons[rec.type] : undefined;
    var sprite = this.getSpriteIconId(icon);
    if (!map || sprite === undefined || !Object.prototype.hasOwnProperty.call(map, sprite)) return icon;
    var id = map[sprite];
    var out = this.copy(icon);
    out.position = { x: 0, y: 0 };
    out.size = { h: 100, w: 100 };
    out.setSize = { h: 100, w: 100 };
    out.iconsPanId = id;
    out.srcId = id;
    return out;
};

UiToPemu.prototype.usableIcon = function (icon) {
    return !!icon && typeof icon === "object" && this.zelIconSourceToPemuAssetSource(icon) !== undefined;
};

// ---------- nodes ----------

UiToPemu.prototype.condition = function (element, key) {
    var target = element[key + "Component"], value = element[key + "ComponentValue"];
    if (!UiToPemu.given(target) || !UiToPemu.given(value) || target === "never") return undefined;
    if (target === "always") return { condition: true };
    var rec = this.record(target);
    var id = this.pemuId(rec);
    if (id === null) return undefined;
    this.zelComponentToPemu(rec, {}, true, true);
    var v = String(value);
    return { componentId: id, condition: v === "1" ? true : (v === "0" ? false : v) };
};

UiToPemu.prototype.status = function (rec, element) {
    var st = { componentId: this.pemuId(rec) };
    var el = element || {};
    st.hidden = el.hidden === true || el.hidden === "true";
    var conditions = { disableWhen: "disableIcon", blinkWhen: "blinkIcon", hideWhen: "hideIcon" };
    var self = this;
    Object.keys(conditions).forEach(function (k) {
        var c = self.condition(el, conditions[k]);
        if (c) st[k] = c;
    });
    if (UiToPemu.given(el.accesspassword)) st.password = this.md5(encodeURIComponent(String(el.accesspassword)));
    return st;
};

UiToPemu.prototype.md5 = function (text) {
    if (typeof this.env.md5 === "function") return this.env.md5(text);
    if (typeof md5 === "function") return md5(text);
    throw new Error("no MD5 digest in this page");
};

// A node with the given id showing the component `shown` (a record or a UId; none for a plain grid).
UiToPemu.prototype.generatePemuWidget = function (id, shown, fields, element) {
    if (!UiToPemu.given(id)) throw new Error("Missing id!");
    var isRecord = shown && typeof shown === "object";
    var given = isRecord || (UiToPemu.given(shown) && shown !== "None");
    var rec = isRecord ? shown : this.record(shown);
    var name = this.typeName(rec, given);
    var node = {
        id: String(id),
        widgetConfig: { renderId: name + "Widget" },
        detailConfig: { renderId: name + "Detail" },
        children: [],
        config: {},
        size: {},
        status: this.status(rec, element)
    };
    if (rec) this.merge(node, this.hookRecord(rec, String(id)));
    this.merge(node, fields || {});
    node.config.tags = this.componentTags(rec);
    return node;
};

UiToPemu.prototype.zelComponentToPemu = function (rec, fields, addToList, reuse) {
    if (addToList === undefined) addToList = true;
    if (reuse === undefined) reuse = true;
    try {
        if (!rec || typeof rec !== "object") return undefined;
        fields = fields || {};
        var id = UiToPemu.given(fields.id) ? String(fields.id) : this.pemuId(rec);
        if (id === null) return undefined;
        var linked = UiToPemu.given(rec.linkedWidgetId);
        var existing = this.widgets[id];
        if (reuse && !linked && existing && existing.type !== "Virtual") return existing;
        var own = this.hookIcons(rec);
        var list = (own.length ? own : (Array.isArray(rec.icons) ? rec.icons : [])).map(function (icon) { return this.substituteIcon(icon, rec); }, this);
        var first = list.filter(function (i) { return i && typeof i === "object"; })[0];
        var base = {
            widgetConfig: { mode: "classic" },
            config: {
                label: UiToPemu.given(rec.usertitle) ? String(rec.usertitle) : (rec.name === undefined ? "" : String(rec.name)),
                icons: this.generatePemuWidgetIcons(list),
                defaultIconStatus: first ? first.status : undefined
            },
            size: { fullWidth: true }
        };
        if (linked) {
            base.type = "Virtual";
            base.linkedNodeId = String(rec.linkedWidgetId);
            base.virtualizeBehavior = false;
        }
        // A virtual node takes the config of the node it stands for, in place of its own.
        if (linked && ModelCopy.isPlainObject(fields.config)) base.config = {};
        var rest = {};
        Object.keys(fields).forEach(function (k) { if (k !== "id") rest[k] = fields[k]; });
        var node = this.generatePemuWidget(id, rec, this.merge(base, rest));
        if (addToList) this.widgets[id] = node;
        return node;
    } catch (e) {
        this.log("error", "app widget of component " + (rec && rec.UId) + ": " + UiToPemu.message(e));
        return undefined;
    }
};

UiToPemu.prototype.zelComponentsToPemu = function (records, fields, addToList) {
    var self = this;
    var ids = [];
    Object.keys(records || {}).forEach(function (k) {
        var rec = records[k];
        if (!rec) return;
        var f = fields || {};
        if (UiToPemu.given(rec.linkedWidgetId)) {
            var to = self.widgets[String(rec.linkedWidgetId)];
            f = self.copy(f);
            f.config = to ? self.copy(to.config) : {};
        }
        var node = self.zelComponentToPemu(rec, f, addToList);
        if (node) ids.push(node.id);
    });
    return ids;
};

// a component object, or a record of its fields
UiToPemu.prototype.paramValue = function (component, key) {
    if (!component) return undefined;
    if (typeof component.getParamVal === "function") return component.getParamVal(key);
    return component[key];
};

UiToPemu.prototype.zelComponentToPemuJsonFromParamVal = function (component, key, addToList) {
    var rec = this.record(this.paramValue(component, key));
    if (!rec) return {};
    return this.zelComponentToPemu(rec, {}, addToList === true) || {};
};

UiToPemu.prototype.zelComponentToPemuWidgetFromParamVal = function (uid, append, addToList) {
    var rec = this.record(uid);
    var id = this.pemuId(rec);
    if (id === null) return null;
    if (append === false) return id;
    var node = this.zelComponentToPemu(rec, {}, addToList !== false);
    return node ? node.id : null;
};

UiToPemu.prototype.zelComponentListToPemuFromParamVal = function (list, append) {
    var self = this;
    if (typeof list === "string") {
        try { list = JSON.parse(list); } catch (e) { return []; }
    }
    if (!Array.isArray(list)) return [];
    var out = [];
    list.forEach(function (entry) {
        var uid = entry && typeof entry === "object" ? entry.UId : entry;
        var id = self.zelComponentToPemuWidgetFromParamVal(uid, append !== false, true);
        if (id !== null) out.push(id);
    });
    return out;
};

UiToPemu.prototype.getLinkedWidgetId = function (uid) {
    var m = this.env.model;
    var node = m ? m.getComponentByUid(uid) : undefined;
    var list = node ? node.data.getParamVal("interfacesLinkedUIComponents") : undefined;
    var first = Array.isArray(list) ? list.filter(Boolean)[0] : undefined;
    var part = first && first.data ? first.data : undefined;
    if (!part) return null;
    var id = typeof part.getParamVal === "function" ? part.getParamVal("pemuWidgetId") : part.pemuWidgetId;
    if (!UiToPemu.given(id)) id = part.pemuWidgetId;
    return UiToPemu.given(id) && this.treeIds[String(id)] ? String(id) : null;
};

// ---------- interface ----------

UiToPemu.prototype.extractLocales = function (ui, user) {
    var out = [];
    var add = function (l) { if (UiToPemu.given(l) && out.indexOf(String(l)) < 0) out.push(String(l)); };
    user = user || {};
    add(UiToPemu.given(user.titlesLocale) ? user.titlesLocale : (UiToPemu.given(user.locale) ? user.locale : "en-GB"));
    var fromTitles = function (t) {
        if (!ModelCopy.isPlainObject(t)) return;
        Object.keys(t).forEach(function (k) { if (UiToPemu.given(t[k]) && String(t[k]).trim() !== "") add(k); });
    };
    (Array.isArray(ui) ? ui : []).forEach(function (e) {
        if (!e) return;
        fromTitles(e.titles);
        (Array.isArray(e.maps) ? e.maps : []).forEach(function (m) {
            if (!m) return;
            fromTitles(m.titles);
            (Array.isArray(m.components) ? m.components : []).forEach(function (c) { if (c) fromTitles(c.titles); });
        });
    });
    return out;
};

UiToPemu.prototype.localeLabels = function (part) {
    var out = {};
    var t = part.titles;
    if (ModelCopy.isPlainObject(t)) Object.keys(t).forEach(function (k) { if (ModelCopy.isSafeKey(k)) out[k] = t[k]; });
    if (this.titlesLocale !== undefined) out[this.titlesLocale] = part.name === undefined ? "" : part.name;
    return out;
};

UiToPemu.parent = function (e) { return e.parentUid !== undefined ? e.parentUid : e.parentUId; };

UiToPemu.prototype.buildTree = function (ui, style) {
    var self = this;
    var tree = [], ids = [];
    var note = function (id) { if (UiToPemu.given(id)) { ids.push(String(id)); self.treeIds[String(id)] = true; } };
    var byUid = {};
    ui.forEach(function (e) {
        if (!e) return;
        note(e.pemuWidgetId);
        (Array.isArray(e.maps) ? e.maps : []).forEach(function (m) {
            if (!m) return;
            note(m.pemuWidgetId);
            (Array.isArray(m.components) ? m.components : []).forEach(function (c) { if (c) note(c.pemuWidgetId); });
        });
        if (e.UILevel === "level-11") {
            var t = { pemuWidgetId: e.pemuWidgetId, children: [] };
            if (style === "map") {
                (Array.isArray(e.maps) ? e.maps : []).forEach(function (m) {
                    if (m) t.children.push({ pemuWidgetId: m.pemuWidgetId, children: [] });
                });
            }
            byUid[String(e.UId)] = t;
            tree.push(t);
        } else if (style !== "map" && e.UILevel === "level-12") {
            var p = byUid[String(UiToPemu.parent(e))];
            if (p) p.children.push({ pemuWidgetId: e.pemuWidgetId, children: [] });
        }
    });
    this.zelTree = tree;
    this.zelTreeIds = ids;
};

UiToPemu.prototype.gridConfigs = function (user) {
    var text = user.pemuGridConfigs;
    if (text === undefined || text === null || text === "") return {};
    if (ModelCopy.isPlainObject(text)) return text;
    try {
        var v = JSON.parse(String(text));
        if (!ModelCopy.isPlainObject(v)) throw new Error("not an object");
        return v;
    } catch (e) {
        this.log("warn", "pemuGridConfigs of " + user.name + " unreadable: " + UiToPemu.message(e));
        return {};
    }
};

UiToPemu.prototype.rootGrid = function (id, children) {
    var s = this.levelSettings("level-11");
    var fields = this.merge(s, { config: { localized: true } }, this.copy(this.userGrids[id] || {}));
    fields.children = children || [];
    return this.generatePemuWidget(id, undefined, fields);
};

// A node of step 2 or 3; repeated ids are counted and the component's first showing node noted.
UiToPemu.prototype.addInterfaceNode = function (node, rec) {
    if (this.madeIds[node.id]) this.repeated.push(node.id);
    this.madeIds[node.id] = true;
    this.widgets[node.id] = node;
    var pid = this.pemuId(rec);
    if (pid !== null && !Object.prototype.hasOwnProperty.call(this.presence, pid)) this.presence[pid] = node.id;
};

UiToPemu.prototype.pemuData = function (e) {
    var d = e.pemuData;
    if (!UiToPemu.given(d)) return {};
    if (typeof d === "string") {
        try { d = JSON.parse(d); } catch (err) { this.log("warn", "pemuData of " + e.name + " unreadable: " + UiToPemu.message(err)); return {}; }
    }
    if (!ModelCopy.isPlainObject(d)) { this.log("warn", "pemuData of " + e.name + " is not an object"); return {}; }
    return d;
};

UiToPemu.prototype.classicElement = function (e, ui) {
    var rec = this.record(e.referenceUId);
    var s = this.levelSettings(e.UILevel);
    var uid = String(e.UId);
    var kids = ui.filter(function (c) { return c && String(UiToPemu.parent(c)) === uid && UiToPemu.parent(c) !== undefined; });
    if (kids[0] && (kids[0].UILevel === "level-13" || kids[0].UILevel === "level-14")) {
        s.gridConfig = this.levelSettings(kids[0].UILevel).gridConfig;
    }
    var icons;
    var own = rec ? this.hookIcons(rec) : [];
    if (own.length) {
        icons = own.map(function (i) { return this.substituteIcon(i, rec); }, this);
    } else if (this.usableIcon(e.icon)) {
        icons = { DEFAULT: this.substituteIcon(e.icon, rec) };
    } else if (rec && Array.isArray(rec.icons)) {
        icons = rec.icons.map(function (i) { return this.substituteIcon(i, rec); }, this);
    } else {
        icons = [];
    }
    var g = s.gridConfig;
    if (UiToPemu.given(e.gridColumns)) g.columns = Number(e.gridColumns);
    if (!ModelCopy.isPlainObject(g.childrenAspectRatio)) g.childrenAspectRatio = {};
    if (UiToPemu.given(e.gridChildrenRatioWidth)) g.childrenAspectRatio.width = Number(e.gridChildrenRatioWidth);
    if (UiToPemu.given(e.gridChildrenRatioHeight)) g.childrenAspectRatio.height = Number(e.gridChildrenRatioHeight);
    if (UiToPemu.given(e.gridChildrenDefaultMode)) g.childrenDefaultMode = e.gridChildrenDefaultMode;
    if (UiToPemu.given(e.gridStyle)) g.style = e.gridStyle;
    var config = { label: e.name === undefined ? "" : e.name, localeLabels: this.localeLabels(e), icons: this.generatePemuWidgetIcons(icons), defaultIconStatus: "DEFAULT" };
    if (e.groupChildrenByType !== undefined) config.groupChildrenByType = e.groupChildrenByType === true || e.groupChildrenByType === "true";
    var data = this.pemuData(e);
    Object.keys(data).forEach(function (k) { if (ModelCopy.isSafeKey(k)) config[k] = ModelCopy.deep(data[k]); });
    if (UiToPemu.given(e.widgetMode)) s.widgetConfig.mode = e.widgetMode;
    if (UiToPemu.given(e.widgetWidth)) s.size.width = Number(e.widgetWidth);
    if (UiToPemu.given(e.widgetHeight)) s.size.height = Number(e.widgetHeight);
    if (UiToPemu.given(e.widgetFullWidth)) s.size.fullWidth = e.widgetFullWidth === true || e.widgetFullWidth === "true";
    var self = this;
    var children = [];
    kids.forEach(function (c) {
        if (UiToPemu.given(c.pemuWidgetId)) children.push(String(c.pemuWidgetId));
        else self.log("warn", "interface element without widget id left out: " + c.name);
    });
    var fields = this.merge(s, { config: config, children: children });
    fields.children = children;
    var node = this.generatePemuWidget(e.pemuWidgetId, e.referenceUId, fields, e);
    this.addInterfaceNode(node, rec);
    return node;
};

UiToPemu.prototype.convertClassic = function (ui, ambients) {
    var self = this;
    ui.forEach(function (e) {
        if (!e) return;
        try {
            var node = self.classicElement(e, ui);
            if (UiToPemu.parent(e) === undefined || UiToPemu.parent(e) === null) ambients.children.push(node.id);
        } catch (err) {
            self.log("error", "app interface element " + e.UId + " left out: " + UiToPemu.message(err));
        }
    });
};

UiToPemu.prototype.plainFields = function (part, level) {
    var s = this.levelSettings(level);
    var icons = this.usableIcon(part.icon) ? { DEFAULT: part.icon } : [];
    return this.merge(s, { config: { label: part.name === undefined ? "" : part.name, localeLabels: this.localeLabels(part),
        icons: this.generatePemuWidgetIcons(icons), defaultIconStatus: "DEFAULT" } });
};

UiToPemu.numberOrNull = function (v) {
    var n = Number(v);
    return v === undefined || v === null || v === "" || !isFinite(n) ? null : n;
};

// A page background is exported only when it is a plain file below the project's images.
UiToPemu.prototype.backgroundImage = function (map) {
    var bg = map.background;
    if (!UiToPemu.given(bg) || map.imageVisible === false || map.imageVisible === "false") return null;
    bg = String(bg);
    var rel = bg.indexOf(UiToPemu.ASSETS_PREFIX) === 0 ? bg.slice(UiToPemu.ASSETS_PREFIX.length) : "";
    if (!/^img\//.test(rel) || rel.split("/").indexOf("..") >= 0 || rel.indexOf("\\") >= 0 || rel.indexOf("\0") >= 0) {
        this.log("warn", "page background outside the project's images not exported");
        return null;
    }
    var info;
    try {
        var root = UiToPemu.given(this.env.applicationPath) ? String(this.env.applicationPath) : "";
        info = typeof this.env.imageInfo === "function" ? this.env.imageInfo(root + "/data/" + bg.replace(/^\.\.\//, "")) : undefined;
    } catch (e) {
        this.log("warn", "page background size unknown: " + UiToPemu.message(e));
    }
    var w = info ? Number(info.width) : 0, h = info ? Number(info.height) : 0;
    if (!(w > 0) || !(h > 0)) return null;
    this.addAsset(this.generatePemuAssetImage(rel, w, h));
    return rel;
};

UiToPemu.factor = function (v) {
    var n = Number(v);
    return isFinite(n) && n > 0 ? n : 1;
};

UiToPemu.round5 = function (v) { return Math.round(v * 100000) / 100000; };

UiToPemu.prototype.parseMapComponentSize = function (mc, rec) {
    var pos = mc.position || {};
    var out = { mapX: Math.trunc(Number(pos.x) || 0), mapY: Math.trunc(Number(pos.y) || 0) };
    var sf = UiToPemu.factor(mc.scaleFactor), sw = UiToPemu.factor(mc.scaleFactorWidth), sh = UiToPemu.factor(mc.scaleFactorHeight);
    var type = rec ? rec.type : undefined;
    if (UiToPemu.TEXT_TYPES.indexOf(type) >= 0) {
        var height = UiToPemu.round5(22 * sh * sf);
        var width = UiToPemu.round5(0.513403 * (height - 0.465776) * String(mc.name === undefined ? "" : mc.name).length * sw);
        out.mapWidth = Math.ceil(width);
        out.mapHeight = Math.ceil(height);
    } else {
        var first = Array.isArray(mc.icons) ? mc.icons[0] : undefined;
        var size = first && first.size ? first.size : {};
        var iw = Number(size.w) > 0 ? Number(size.w) : 100, ih = Number(size.h) > 0 ? Number(size.h) : 100;
        out.mapWidth = Math.trunc(iw * sw * sf);
        out.mapHeight = Math.trunc(ih * sh * sf);
    }
    return out;
};

UiToPemu.prototype.mapModeStyle = function (mc) {
    var first = Array.isArray(mc.icons) ? mc.icons[0] : undefined;
    var style = {};
    if (first && typeof first === "object") {
        var c = first.color || {};
        style.fill = "rgb(" + Number(c.R) + "," + Number(c.G) + "," + Number(c.B) + ")";
    }
    if (UiToPemu.given(mc.backgroundColor)) style.backgroundColor = mc.backgroundColor;
    if (mc.bold === true || mc.bold === "true") style.fontWeight = "bold";
    var align = Number(mc.textalign);
    style.textAlign = align === 1 ? "center" : (align === 2 ? "right" : "left");
    return {
        viewMode: this.viewModesMap[Number(mc.viewmode) || 0],
        detailViewMode: this.detailViewModesMap[Number(mc.detailViewmode) || 0],
        hasCircleIcon: !(mc.uiDisableCircle === true || mc.uiDisableCircle === "true"),
        colorTarget: mc.colorIconBackground === false || mc.colorIconBackground === "false" ? "icon" : "background",
        style: style
    };
};

UiToPemu.prototype.mapComponent = function (mc) {
    var rec = this.record(mc.reference);
    var s = this.levelSettings("level-13");
    var list = Array.isArray(mc.icons) ? mc.icons : [];
    var icons = {};
    if (list[0]) icons.DEFAULT = list[0];
    list.forEach(function (icon, i) { icons[String(i)] = icon; });
    var fields = this.merge(s, { config: { label: mc.name === undefined ? "" : mc.name, localeLabels: this.localeLabels(mc),
        icons: this.generatePemuWidgetIcons(icons), defaultIconStatus: "DEFAULT" } });
    var node = this.generatePemuWidget(mc.pemuWidgetId, UiToPemu.given(mc.reference) ? mc.reference : undefined, fields, mc);
    this.merge(node.size, this.parseMapComponentSize(mc, rec));
    node.widgetConfig.mapModeStyle = this.mapModeStyle(mc);
    node.gridConfig = node.gridConfig || {};
    node.gridConfig.type = "map";
    this.addInterfaceNode(node, rec);
    return node;
};

UiToPemu.prototype.convertMap = function (ui, ambients, user) {
    var self = this;
    var canvas = user.canvas || {};
    var defaultGrid = null;
    ui.forEach(function (e) {
        if (!e || e.UILevel !== "level-11") return;
        if (!UiToPemu.given(e.pemuWidgetId)) { self.log("warn", "primary menu without widget id skipped: " + e.name); return; }
        var fields = self.plainFields(e, "level-11");
        fields.gridConfig.type = "grid";
        var menu = self.generatePemuWidget(e.pemuWidgetId, undefined, fields, e);
        self.addInterfaceNode(menu);
        ambients.children.push(menu.id);
        (Array.isArray(e.maps) ? e.maps : []).forEach(function (m) {
            if (!m) return;
            if (!UiToPemu.given(m.pemuWidgetId)) { self.log("warn", "page without widget id skipped: " + m.name); return; }
            var f = self.plainFields(m, "level-12");
            var color = m.color || {};
            var transparent = m.trasparent === true || m.trasparent === "true";
            var gestures = !(m.gesturable === false || m.gesturable === "false");
            f.gridConfig.type = "map";
            f.gridConfig.mapStyle = {
                width: UiToPemu.numberOrNull(canvas.w), height: UiToPemu.numberOrNull(canvas.h),
                background: { enabled: true, R: Number(color.R) || 0, G: Number(color.G) || 0, B: Number(color.B) || 0,
                    A: transparent ? 0 : (UiToPemu.given(color.A) ? Number(color.A) : 1) },
                gestures: { drag: gestures, zoom: gestures },
                backgroundImage: self.backgroundImage(m)
            };
            var page = self.generatePemuWidget(m.pemuWidgetId, undefined, f, m);
            self.addInterfaceNode(page);
            menu.children.push(page.id);
            if (m.defaulttab === true || m.defaulttab === "true" || defaultGrid === null) defaultGrid = page.id;
            (Array.isArray(m.components) ? m.components : []).forEach(function (mc) {
                if (!mc) return;
                if (!UiToPemu.given(mc.pemuWidgetId)) { self.log("warn", "widget without id skipped: " + mc.name); return; }
                try {
                    page.children.push(self.mapComponent(mc).id);
                } catch (err) {
                    self.log("error", "app widget " + mc.name + " left out: " + UiToPemu.message(err));
                }
            });
        });
    });
    return defaultGrid;
};

// ---------- function grids ----------

// Records by UId: numbers first, in their order, then the other ids as texts (each id read once).
UiToPemu.byUid = function (list) {
    var keyed = list.map(function (r) {
        var n = Number(r.UId);
        return { r: r, n: n, finite: isFinite(n), s: String(r.UId) };
    });
    var order = function (a, b) {
        if (a.finite && b.finite) return a.n - b.n;
        if (a.finite !== b.finite) return a.finite ? -1 : 1;
        return a.s < b.s ? -1 : (a.s > b.s ? 1 : 0);
    };
    // a project's numeric ids usually come in order already
    var sorted = true;
    for (var i = 1; i < keyed.length && sorted; i++) sorted = order(keyed[i - 1], keyed[i]) <= 0;
    if (!sorted) keyed.sort(order);
    return keyed.map(function (k) { return k.r; });
};

// The records sorted by UId with where each tag and type occurs (read once per conversion: every
// function grid reads its members from it).
UiToPemu.prototype.recordIndex = function () {
    if (this.indexRead) return this.indexRead;
    var self = this;
    var list = UiToPemu.byUid(Object.keys(this.componentUids).map(function (k) { return self.componentUids[k]; })
        .filter(function (r) { return r && typeof r === "object"; }));
    var index = { list: list, byTag: new Map(), byType: new Map() };
    var enter = function (map, key, i) {
        var at = map.get(key);
        if (!at) map.set(key, at = []);
        if (at[at.length - 1] !== i) at.push(i);
    };
    index.list.forEach(function (r, i) {
        self.componentTags(r).forEach(function (t) { enter(index.byTag, t, i); });
        enter(index.byType, r.type, i);
    });
    if (this.converting) this.indexRead = index;
    return index;
};

// The records, in their sorted order, holding one of the tags or of one of the types.
UiToPemu.prototype.recordsWith = function (tags, types) {
    var index = this.recordIndex();
    var at = [];
    tags.forEach(function (t) { at = at.concat(index.byTag.get(t) || []); });
    types.forEach(function (t) { at = at.concat(index.byType.get(t) || []); });
    at.sort(function (a, b) { return a - b; });
    var out = [];
    for (var i = 0; i < at.length; i++) if (i === 0 || at[i] !== at[i - 1]) out.push(index.list[at[i]]);
    return out;
};

UiToPemu.prototype.userList = function (value) {
    if (value === undefined || value === "") return undefined;
    if (Array.isArray(value) || value === null) return value;
    try { return JSON.parse(String(value)); } catch (e) { return false; }
};

UiToPemu.prototype.holdsUser = function (list) {
    return Array.isArray(list) && list.map(String).indexOf(String(this.user.pemuUserId)) >= 0;
};

UiToPemu.prototype.members = function (spec) {
    var self = this;
    return this.recordsWith(spec.tags, spec.types).filter(function (r) {
        var tags = self.componentTags(r);
        var byTag = spec.tags.some(function (t) { return tags.indexOf(t) >= 0; });
        if (byTag) return true;
        if (spec.types.indexOf(r.type) < 0) return false;
        if (spec.managed) {
            var managers = self.userList(r["gui/managers"]);
            return managers === undefined || (Array.isArray(managers) && (managers.length === 0 || self.holdsUser(managers)));
        }
        return true;
    });
};

// The children of one function grid: members shown somewhere in the interface, each as a node
// (virtual, pointing at the first node showing it, unless the grid lists members as they are).
UiToPemu.prototype.functionChildren = function (spec, list, options) {
    var self = this;
    options = options || {};
    var records = {};
    var n = 0;
    list.forEach(function (r) {
        var pid = self.pemuId(r);
        if (pid === null) return;
        if (options.presence !== false && !Object.prototype.hasOwnProperty.call(self.presence, pid)) return;
        var rec = r;
        if (options.virtual !== false) {
            rec = self.copy(r);
            rec.linkedWidgetId = self.presence[pid];
        }
        records[String(n++)] = rec;
    });
    var fields = { size: { width: 1, height: 1, fullWidth: spec.fullWidth }, widgetConfig: { mode: "classic" } };
    return this.zelComponentsToPemu(records, fields, true);
};

UiToPemu.prototype.functionGrid = function (id) {
    var spec = UiToPemu.FUNCTION_GRIDS[id];
    if (!spec) return undefined;
    var kids = this.functionChildren(spec, this.members(spec), spec.real ? { virtual: false } : {});
    if (!kids.length) return undefined;
    var node = this.rootGrid(id, kids);
    this.widgets[id] = node;
    return node;
};

UiToPemu.prototype.convertFunctions = function (functions) {
    var self = this;
    var order = Array.isArray(this.configuration.functions) ? this.configuration.functions : [];
    order.forEach(function (id) {
        try {
            var node;
            if (id === "devices") {
                var kids = [];
                UiToPemu.DEVICE_GRIDS.forEach(function (d) {
                    try {
                        var g = self.functionGrid(d);
                        if (g) kids.push(g.id);
                    } catch (e) {
                        self.log("error", "app grid " + d + " left out: " + UiToPemu.message(e));
                    }
                });
                if (kids.length) { node = self.rootGrid(id, kids); self.widgets[id] = node; }
            } else {
                node = self.functionGrid(id);
            }
            if (node) functions.children.push(node.id);
        } catch (e) {
            self.log("error", "app grid " + id + " left out: " + UiToPemu.message(e));
        }
    });
};

UiToPemu.prototype.fixedGrids = function () {
    var self = this;
    var triggers = this.recordsWith(["Trigger"], ["trigger"]).filter(function (r) {
        if (self.componentTags(r).indexOf("Trigger") >= 0) return true;
        if (r.type !== "trigger") return false;
        var users = self.userList(r["gui/users"]);
        return users === null || self.holdsUser(users);
    });
    this.widgets["scenario-triggers"] = this.rootGrid("scenario-triggers",
        this.functionChildren({ fullWidth: false }, triggers, { presence: false, virtual: false }));
    var states = this.recordsWith(["Schedule State", "Trigger"], []);
    this.widgets["schedule-states"] = this.rootGrid("schedule-states", this.functionChildren({ fullWidth: true }, states));
    var sip = [];
    this.recordsWith([], ["sip-client", "sip-group"]).forEach(function (r) {
        var users = self.userList(r["gui/users"]);
        var hidden = r.type === "sip-group" || users === undefined || users === false || !self.holdsUser(users);
        var node = self.zelComponentToPemu(r, { size: { width: 1, height: 1, fullWidth: false }, widgetConfig: { mode: "classic" },
            status: { hidden: hidden } }, true);
        if (node) sip.push(node.id);
    });
    this.widgets["sip-clients"] = this.rootGrid("sip-clients", sip);
};

// ---------- the conversion ----------

UiToPemu.prototype.convertToPemu = function (ui, user) {
    // the records do not change while one user is converted: their order and tags are read once
    this.converting = true;
    this.indexRead = undefined;
    this.tagsRead = typeof WeakMap === "function" ? new WeakMap() : undefined;
    try {
        return this.convertUser(ui, user);
    } finally {
        this.converting = false;
        this.indexRead = undefined;
        this.tagsRead = undefined;
    }
};

UiToPemu.prototype.convertUser = function (ui, user) {
    var self = this;
    user = user || {};
    ui = Array.isArray(ui) ? ui : [];
    this.user = user;
    this.widgets = {};
    this.uiAssets = {};
    this.presence = {};
    this.treeIds = {};
    this.madeIds = {};
    this.repeated = [];
    this.locales = this.extractLocales(ui, user);
    this.userLocale = user.locale;
    this.titlesLocale = this.locales[0];
    this.userGrids = this.gridConfigs(user);
    var style = user.userInterfaceStyle === "map" ? "map" : "classic";
    this.buildTree(ui, style);

    var ambients = this.rootGrid("ambients");
    this.addInterfaceNode(ambients);
    var defaultGrid = null;
    var translate = typeof this.env.translate === "function" ? this.env.translate : function (t) { return t; };
    try {
        if (style === "map") defaultGrid = this.convertMap(ui, ambients, user);
        else { this.convertClassic(ui, ambients); defaultGrid = "ambients"; }
    } catch (e) {
        var text = (style === "map" ? translate("Failed to export map interface: ") : translate("Failed to export classic interface: ")) + UiToPemu.message(e);
        this.log("error", text);
        if (typeof this.env.alert === "function") this.env.alert(text);
    }
    var functions = this.rootGrid("functions");
    this.widgets.functions = functions;
    this.convertFunctions(functions);
    try {
        this.fixedGrids();
    } catch (e) {
        this.log("error", "app grids left out: " + UiToPemu.message(e));
    }

    if (this.repeated.length) {
        user.pemuUiMd5 = null;
        return null;
    }
    user.pemuUiMd5 = ZelIds.isoNow();
    var componentIds = [];
    Object.keys(this.widgets).forEach(function (id) {
        var st = self.widgets[id].status;
        if (st && UiToPemu.given(st.componentId)) componentIds.push(st.componentId);
    });
    return {
        widgetNodes: this.widgets,
        config: {
            style: style,
            version: this.configuration.version,
            defaultGrid: defaultGrid,
            deviceType: user.enablePemu === true && UiToPemu.given(user.deviceType) ? user.deviceType : "generic-device"
        },
        assets: { map: this.uiAssets },
        componentIds: componentIds
    };
};
