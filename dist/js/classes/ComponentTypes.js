// The component types embedded in the program and the building of components from them.
// The list `components/types.json` (written at build time) is the only source of type ids and of
// script paths: a type id read from a project, a paste or an import only selects an entry of the
// list, so no outside text ever becomes a path, and a type not listed runs no code.
//
// `options`: {list (entries of types.json), read(path) -> text, model() -> the project model,
//             translate(text), log(level, text), publish(topic, data)}; all but `list` and `read` optional.
// A type's `define.js` and `init.js` are evaluated in a fresh function scope (their `onDefineComponent`
// and `onInitComponent` never become page globals) that also sees `defaultIcons(kind)` and `_D`.
function ComponentTypes(options) {
    options = options || {};
    if (typeof options.read !== "function") throw new TypeError("ComponentTypes: read is not a function");
    this.m_fnRead = options.read;
    this.m_fnModel = typeof options.model === "function" ? options.model : function () {
        return typeof zelManager !== "undefined" ? zelManager : undefined;
    };
    this.m_fnTranslate = typeof options.translate === "function" ? options.translate : function (t) {
        return typeof _D === "function" ? _D(t) : t;
    };
    this.m_fnLog = typeof options.log === "function" ? options.log : function (level, text) {
        (level === "error" ? console.error : level === "warn" ? console.warn : console.log)(text);
    };
    this.m_fnPublish = typeof options.publish === "function" ? options.publish : function (topic, data) {
        if (typeof $ !== "undefined" && $ && typeof $.publish === "function") $.publish(topic, data);
    };
    this.m_oEntries = Object.create(null);
    this.m_aIds = [];
    this.m_oTexts = Object.create(null);
    this.m_oScopes = Object.create(null);
    this.setList(options.list);
}

ComponentTypes.LIST_PATH = "components/types.json";
ComponentTypes.SCRIPTS = { define: "define.js", init: "init.js", update: "update.js", dragged: "dragged.js" };
ComponentTypes.INIT_ERROR = "Unknown component type or component initialization error:";
// Keys of given data that are not parameters.
ComponentTypes.NOT_PARAMETERS = ["type", "UId", "parentUId", "pemuParentId", "gatewayname", "interfacesLinkedUIComponents"];
// Parameters a component filled afresh keeps.
ComponentTypes.KEPT_ON_FILL = ["pemuComponentId", "interfacesLinkedUIComponents", "gateway"];
// Keys a component kept verbatim does not take as parameters.

// The list as the embedded file holds it; an unreadable list gives no types.
ComponentTypes.readList = function (read, log) {
    var text;
    log = log || function (level, t) { (level === "error" ? console.error : console.warn)(t); };
    try {
        text = read(ComponentTypes.LIST_PATH);
        if (text === undefined || text === null || text === "") {
            log("warn", "component types not loaded: " + ComponentTypes.LIST_PATH + " is missing");
            return [];
        }
        var list = JSON.parse(text);
        if (Array.isArray(list)) return list;
        throw new Error("not a list");
    } catch (e) {
        log("error", "component types not loaded: " + (e && e.message ? e.message : e));
        return [];
    }
};

ComponentTypes.isSafeSegment = function (s) {
    return typeof s === "string" && s !== "" && s !== "." && s !== ".." && !/[\\\u0000-\u001f]/.test(s);
};

ComponentTypes.isRecord = function (v) {
    return v !== null && typeof v === "object" && !Array.isArray(v);
};

ComponentTypes.prototype.setList = function (list) {
    this.m_oEntries = Object.create(null);
    this.m_aIds = [];
    var self = this;
    (Array.isArray(list) ? list : []).forEach(function (e) {
        if (!e || typeof e.id !== "string" || typeof e.folder !== "string") return;
        // The list is our own build output; a folder that could leave components/ is still refused.
        if (!e.folder.split("/").every(ComponentTypes.isSafeSegment)) return;
        if (e.panel !== null && e.panel !== undefined && !(ComponentTypes.isSafeSegment(e.panel) && e.panel.indexOf("/") < 0)) return;
        if (self.m_oEntries[e.id] === undefined) self.m_aIds.push(e.id);
        self.m_oEntries[e.id] = {
            id: e.id, folder: e.folder, define: e.define !== false, panel: e.panel || null,
            update: e.update === true, dragged: e.dragged === true
        };
    });
};

ComponentTypes.prototype.ids = function () { return this.m_aIds.slice(); };

ComponentTypes.prototype.has = function (type) {
    return typeof type === "string" && this.m_oEntries[type] !== undefined;
};

ComponentTypes.prototype.entry = function (type) {
    return this.has(type) ? this.m_oEntries[type] : undefined;
};

// Path of one of a type's files (define, init, update, dragged or panel), or undefined.
ComponentTypes.prototype.path = function (type, which) {
    var e = this.entry(type);
    if (!e) return undefined;
    var file;
    if (which === "panel") file = e.panel;
    else if (which === "define") file = e.define ? ComponentTypes.SCRIPTS.define : null;
    else if (which === "update" || which === "dragged") file = e[which] ? ComponentTypes.SCRIPTS[which] : null;
    else if (which === "init") file = ComponentTypes.SCRIPTS.init;
    return file ? "components/" + e.folder + "/" + file : undefined;
};

ComponentTypes.prototype.panelPath = function (type) { return this.path(type, "panel"); };

// A file's text, read once per program run ("" when missing).
ComponentTypes.prototype.text = function (path) {
    if (path === undefined) return "";
    if (Object.prototype.hasOwnProperty.call(this.m_oTexts, path)) return this.m_oTexts[path];
    var t;
    try { t = this.m_fnRead(path); } catch (e) { t = ""; }
    t = typeof t === "string" ? t : "";
    this.m_oTexts[path] = t;
    return t;
};

// The panel's text and its update.js (read at every selection).
ComponentTypes.prototype.panel = function (type) {
    var p = this.panelPath(type);
    if (!p) return { html: "", update: "" };
    var read = this.m_fnRead;
    var fresh = function (q) {
        if (q === undefined) return "";
        try { var t = read(q); return typeof t === "string" ? t : ""; } catch (e) { return ""; }
    };
    return { html: fresh(p), update: fresh(this.path(type, "update")) };
};

// Compiles a script once; each call of the result runs it in a fresh scope and answers the named function.
ComponentTypes.prototype.scope = function (path, name) {
    var key = path + "\n" + name;
    if (this.m_oScopes[key] === undefined) {
        var body = this.text(path) + "\n;return typeof " + name + " === \"function\" ? " + name + " : undefined;";
        // eslint-disable-next-line no-new-func
        this.m_oScopes[key] = new Function("defaultIcons", "_D", body);
    }
    var self = this;
    return this.m_oScopes[key].call(undefined, function (kind) { return self.defaultIcons(kind); }, this.m_fnTranslate);
};

// The onDragged hook of a type's dragged.js (a fresh scope each time), or undefined.
ComponentTypes.prototype.dragged = function (type) {
    var p = this.path(type, "dragged");
    if (!p) return undefined;
    var read = this.m_fnRead, text;
    try { text = read(p); } catch (e) { text = ""; }
    if (typeof text !== "string" || text === "") return undefined;
    // eslint-disable-next-line no-new-func
    return new Function("defaultIcons", "_D", text + "\n;return typeof onDragged === \"function\" ? onDragged : undefined;")
        .call(undefined, this.defaultIcons.bind(this), this.m_fnTranslate);
};

// Blank icons of a kind of the skin's ComponentsInfo, placed on the skin's first icon sheet.
ComponentTypes.prototype.defaultIcons = function (kind) {
    var m = this.m_fnModel();
    var skin = m && m.skin;
    var info = skin && skin.ComponentsInfo && Object.prototype.hasOwnProperty.call(skin.ComponentsInfo, kind) ? skin.ComponentsInfo[kind] : undefined;
    var sheet = skin && Array.isArray(skin.IconsPan) ? skin.IconsPan[0] : undefined;
    if (!info || !Array.isArray(info.defaultIcons) || !sheet) return [];
    var source = skin.Preferences && skin.Preferences.defaultIconsPan ? skin.Preferences.defaultIconsPan : sheet.id;
    var w = Number(sheet.iconsWidth), h = Number(sheet.iconsHeight) || w;
    return info.defaultIcons.map(function (d, i) {
        var pos = (d && d.position) || {};
        return Icon.create({
            status: i, iconsPanId: source, srcId: source, enableColors: false,
            position: { x: -(Number(pos.x) || 0) * w, y: -(Number(pos.y) || 0) * h }
        }, sheet);
    });
};

// Build steps 2-4 on an existing node of a listed type: define.js, then init.js. Throws on failure.
ComponentTypes.prototype.runScripts = function (node) {
    var type = node.data.getType();
    if (!this.has(type)) throw new Error("not an embedded component type: " + String(type));
    var define = this.path(type, "define");
    if (define) {
        var onDefine = this.scope(define, "onDefineComponent");
        if (typeof onDefine !== "function") throw new Error("onDefineComponent missing");
        onDefine(node.data);
    }
    var onInit = this.scope(this.path(type, "init"), "onInitComponent");
    if (typeof onInit !== "function") throw new Error("onInitComponent missing");
    onInit(node.data);
};

// Load hook: answers false (after the warning) when the type cannot be built, so the load keeps
// the record verbatim.
ComponentTypes.prototype.defineComponent = function (node) {
    try {
        this.runScripts(node);
        return true;
    } catch (e) {
        this.m_fnLog("warn", ComponentTypes.INIT_ERROR + " " + String(node.data.getType()) + " " + (e && e.message ? e.message : e));
        return false;
    }
};

// Step 7: the type's load hooks, errors ignored.
ComponentTypes.prototype.afterLoad = function (node) {
    var c = node.data, log = this.m_fnLog;
    ["afterComponentLoad", "updateCustomData"].forEach(function (name) {
        if (typeof c[name] !== "function") return;
        try { c[name](); } catch (e) { log("warn", name + ": " + (e && e.message ? e.message : e)); }
    });
};

// The hooks a project load takes (ProjectJSON's env.hooks).
ComponentTypes.prototype.loadHooks = function () {
    var self = this;
    return {
        defineComponent: function (node) { return self.defineComponent(node); },
        afterLoad: function (node) { self.afterLoad(node); }
    };
};

// Icons given in data: each merged over a blank icon, old sheet ids and ".svg" paths upgraded.
ComponentTypes.prototype.givenIcons = function (list) {
    var m = this.m_fnModel();
    var sheet = m && m.skin && Array.isArray(m.skin.IconsPan) ? m.skin.IconsPan[0] : undefined;
    return (Array.isArray(list) ? list : []).map(function (icon) {
        var rec = Icon.create(ComponentTypes.isRecord(icon) ? ModelCopy.deep(icon) : {}, sheet);
        ["iconsPanId", "srcId"].forEach(function (k) {
            var s = rec[k];
            if (s === "app/resource/0") rec[k] = "ZELIcons";
            else if (typeof s === "string" && /\.svg$/i.test(s)) rec[k] = s.slice(s.lastIndexOf("/") + 1).replace(/\.svg$/i, "");
        });
        return rec;
    });
};

ComponentTypes.prototype.iconsByPan = function (list) {
    var m = this.m_fnModel();
    var made = [];
    (Array.isArray(list) ? list : []).forEach(function (e) {
        if (!e || typeof e !== "object" || !m) return;
        var sprite = m.ResourcesManager.getSpriteById(e.pan) || m.ResourcesManager.getSpriteByParamId(e.pan);
        if (!sprite) return;
        var icon = Icon.fromSet(sprite.params, Number(e.x) || 0, Number(e.y) || 0, e.color);
        icon.status = made.length;
        made.push(icon);
    });
    return made;
};

ComponentTypes.prototype.setParameter = function (c, key, value) {
    this.m_fnPublish("/model/components/" + c.id + "/update/parameter", [c, key, value]);
    // Without a handler of the topic the value is still set.
    if (c.getParamVal(key) !== value) c.addParamVal(key, value);
};

// Step 6: given values after the type's defaults.
ComponentTypes.prototype.applyGiven = function (node, data, m) {
    var c = node.data, self = this;
    if (Object.prototype.hasOwnProperty.call(data, "gateway")) {
        var gw = data.gateway;
        var gwNode = gw && gw.data instanceof Gateway ? gw : m.getGatewayByUid(gw);
        if (!gwNode || gwNode.tParent === undefined) gwNode = m.getSelectGateway();
        if (gwNode) c.addParamVal("gateway", gwNode);
    }
    if (typeof c.initGateway === "function") c.initGateway();
    var isCombo = c.getType() === "combo";
    Object.keys(data).forEach(function (key) {
        if (key === "gateway" || ComponentTypes.NOT_PARAMETERS.indexOf(key) >= 0 || !ModelCopy.isSafeKey(key)) return;
        var value = data[key];
        if (key === "viewmodelist") return;
        if (key === "descriptor") { c.m_oDescriptor.decodeJSON(value); return; }
        if (key === "UUID") { if (typeof value === "string" && value !== "") { c.UUID = value; c.changed(); } return; }
        if (key === "special") { c.addParamVal("special", value); return; }
        if (key === "iconsByPan") { c.addParamVal("icons", self.iconsByPan(value)); return; }
        if (key === "icons") {
            var icons = self.givenIcons(value);
            if (isCombo) icons.forEach(function (icon, i) { icon.status = String(i); });
            c.addParamVal("icons", icons);
            return;
        }
        self.setParameter(c, key, ModelCopy.deep(value));
        if (isCombo && key === "values" && typeof c.rebuildDescriptions === "function") c.rebuildDescriptions();
    });
};

// Fills an existing component node again as a component of `data.type` (a refill by path or of a
// given node): the type's scripts run on it over a fresh descriptor and without the hooks of its old
// type, then the given values. `options.fresh`: the old parameters go first, but for the ids, the
// interface links and the gateway. The node keeps its place, UId and (unless given) UUID. When the
// type cannot be built, the node is left exactly as it was and nothing is answered.
ComponentTypes.prototype.fill = function (node, data, options) {
    options = options || {};
    var type = data && data.type;
    if (type === undefined || type === null || type === "") {
        this.m_fnLog("error", "Component type required.");
        return undefined;
    }
    var m = options.model || this.m_fnModel();
    var c = node.data;
    if (!this.has(type)) {
        this.m_fnLog("warn", ComponentTypes.INIT_ERROR + " " + String(type));
        return undefined;
    }
    var saved = c.snapshotState();
    var unknown = c.m_oUnknownRecord;
    try {
        Object.keys(c).forEach(function (k) { if (typeof c[k] === "function") delete c[k]; });
        if (options.fresh) {
            var d = c.getData();
            Object.keys(d).forEach(function (k) { if (ComponentTypes.KEPT_ON_FILL.indexOf(k) < 0) delete d[k]; });
        }
        c.m_oDescriptor = new ComponentDescriptor();
        delete c.m_oUnknownRecord;
        m.retypeComponent(c, type);
        this.runScripts(node);
    } catch (e) {
        c.restoreState(saved);
        c.m_oUnknownRecord = unknown;
        this.m_fnLog("warn", ComponentTypes.INIT_ERROR + " " + String(type) + " " + (e && e.message ? e.message : e));
        return undefined;
    }
    var given = {};
    Object.keys(data).forEach(function (k) { if (k !== "UId" && k !== "parentUId") given[k] = data[k]; });
    var uuid = c.UUID;
    this.applyGiven(node, given, m);
    this.afterLoad(node);
    m.reindexComponent(node, uuid);
    m.onlyRegistry.track(node);
    return node;
};

// Builds a component (creation, paste, import). `spec`: a type id or data with `type`.
// `options`: {importing (keep a type that cannot be built verbatim), model}.
// Answers the new node, or undefined when nothing was built.
ComponentTypes.prototype.build = function (spec, parent, options) {
    options = options || {};
    var data = typeof spec === "string" ? { type: spec } : (ComponentTypes.isRecord(spec) ? spec : {});
    var type = data.type;
    if (type === undefined || type === null || type === "") {
        this.m_fnLog("error", "Component type required.");
        return undefined;
    }
    var m = options.model || this.m_fnModel();
    var uuid = typeof data.UUID === "string" && data.UUID !== "" ? data.UUID : undefined;
    var listed = this.has(type);
    var node;
    if (!listed) {
        this.m_fnLog("warn", ComponentTypes.INIT_ERROR + " " + String(type));
        if (!options.importing) return undefined;
        node = m.whileLoading(function () { return m.addComponent(data.UId, parent, uuid, undefined); });
        node.data.keepRecord(data);
        m.trackComponent(node);
        return node;
    }
    node = m.addComponent(data.UId, parent, uuid, type);
    try {
        this.runScripts(node);
    } catch (e) {
        this.m_fnLog("warn", ComponentTypes.INIT_ERROR + " " + String(type) + " " + (e && e.message ? e.message : e));
        if (options.importing) {
            node.data.keepRecord(data);
            m.trackComponent(node);
            return node;
        }
        m.removeComponent(node);
        return undefined;
    }
    this.applyGiven(node, data, m);
    this.afterLoad(node);
    m.trackComponent(node);
    return node;
};
