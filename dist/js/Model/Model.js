// The project model of the page: five trees of nodes, the id counters, lookup tables and
// project-wide values. One instance per page, reset (not replaced) for every project.
// `options`: {version, name, skin, protocols, datatype, componentTypes (ids of the embedded types)}.
function Model(options) {
    options = options || {};
    this.version = options.version;
    this.name = options.name;
    this.requiredMonoVersion = options.requiredMonoVersion;
    this.protocols = [];
    this.protocolsLabel = {};
    this.setProtocols(options.protocols || []);
    this.skin = options.skin;
    this.datatype = options.datatype;
    this.ResourcesManager = new ResourcesManager();
    this.AppStatus = new AppStatus();
    this.m_oComponentTypes = Object.create(null);
    this.setComponentTypes(options.componentTypes || []);
    this.onlyRegistry = new Gateway_ONLY();
    var self = this;
    this.EventLogger = new EventLoggerController(new EventLogger(1000), function (uid) {
        var node = self.getComponentByUid(uid);
        return node ? node.data.getParamVal("name") : undefined;
    });
    // Element id counters live as long as the page, so page element ids never repeat.
    this.ComponentIdAssign = new ZelIdAssign("component_");
    this.GatewaysIdAssign = new ZelIdAssign("gateway_");
    this.InterfaceIdAssign = new ZelIdAssign("interface_");
    this.RelationsIdAssign = new ZelIdAssign("relation_");
    // True while a project document is read (see `whileLoading`).
    this.m_bLoading = false;
    this.resetModel();
}

// The types with a class of their own (their scripts load before this one).
Model.COMPONENT_CLASSES = {
    "info": ComponentInfo,
    "switch": ComponentSwitch,
    "combo": ComponentDropDown,
    "tuner": ComponentTuner,
    "info-color": ComponentInfoColor,
    "thermostat": ComponentThermostat
};

Model.componentClass = function (type) {
    return typeof type === "string" && Object.prototype.hasOwnProperty.call(Model.COMPONENT_CLASSES, type)
        ? Model.COMPONENT_CLASSES[type] : Component;
};

// Types every project has, whatever the component library holds.
Model.BASE_TYPES = ["group", "wait", "label", "logic_zm_channel", "logicdatatunnel", "shell"];

// Sets the page globals `model` (namespace with `instance`) and `zelManager`.
Model.install = function (win, options) {
    var instance = new Model(options);
    var ns = win.model && typeof win.model === "object" ? win.model : {};
    ns.instance = instance;
    win.model = ns;
    win.zelManager = instance;
    return instance;
};

Model.isReservedUId = function (UId) {
    if (typeof UId === "string") return UId >= "999990";
    if (typeof UId === "number") return UId >= 999990;
    return false;
};

Model.prototype.setProtocols = function (list) {
    this.protocols = Array.isArray(list) ? list : [];
    this.protocolsLabel = {};
    for (var i = 0; i < this.protocols.length; i++) {
        var p = this.protocols[i];
        if (p && typeof p.id === "string" && ModelCopy.isSafeKey(p.id)) this.protocolsLabel[p.id] = p.label;
    }
};

// The ids of the component types this program embeds; only these are ever built from a file.
Model.prototype.setComponentTypes = function (ids) {
    this.m_oComponentTypes = Object.create(null);
    var all = Model.BASE_TYPES.concat(Object.keys(Model.COMPONENT_CLASSES), ids || []);
    for (var i = 0; i < all.length; i++) if (typeof all[i] === "string") this.m_oComponentTypes[all[i]] = true;
};

Model.prototype.isKnownComponentType = function (type) {
    return typeof type === "string" && this.m_oComponentTypes[type] === true;
};

// Runs `fn` as part of a load: components of types without a definition may then be created.
Model.prototype.whileLoading = function (fn) {
    var was = this.m_bLoading;
    this.m_bLoading = true;
    try {
        return fn();
    } finally {
        this.m_bLoading = was;
    }
};

Model.prototype.resetInterface = function () {
    this.m_oInterfaceRoot = new Node({ id: "myinterface", m_Data: { name: "root" } });
    this.m_oSelUIComponent = undefined;
    this.optimized_getUIComponentByUid = Object.create(null);
};

// The watcher is told of every component, gateway, user and relation that enters (on true) or leaves
// (on false) the project, and of a reset (kind "reset"): watch(kind, data, on).
Model.prototype.setObjectWatcher = function (watch) {
    this.objectWatcher = typeof watch === "function" ? watch : undefined;
};

Model.prototype.watched = function (kind, data, on) {
    if (!this.objectWatcher) return;
    try {
        this.objectWatcher(kind, data, on);
    } catch (e) {
        console.error("object watcher:", e && e.message ? e.message : e);
    }
};

Model.prototype.resetModel = function () {
    this.watched("reset");
    this.m_oGatewaysRoot = new Node({ id: "mygateways", m_Data: { name: "root" } });
    this.m_oComponentsRoot = new Node({ id: "componentscontainer", m_Data: { name: "root" } });
    this.m_oUsersRoot = new Node(undefined);
    this.m_oRelationsRoot = new Node(undefined);
    this.m_oSelGateway = undefined;
    this.m_oSelComponent = undefined;
    this.m_oSelUser = undefined;
    this.ComponentUniqueIdAssign = new Indexer();
    this.GatewaysUniqueIdAssign = new Indexer();
    this.InterfaceUIIdAssign = new Indexer();
    // The users are gone with their root, so their numbers start again ("user_0" is the admin).
    this.UserIdAssign = new ZelIdAssign();
    this.optimizedDictionary = Object.create(null);
    this.optimizedUUIDDictionary = Object.create(null);
    // Every component node in the order it was created; moves in the tree leave it alone.
    this.m_aComponentsByCreation = [];
    this.onlyRegistry.reset();
    this.ResourcesManager.reset();
    this.path = "";
    this.MQTT_Topics = new MQTT_Topics();
    this.Rules = {};
    this.pemuProjectId = ZelIds.ulid();
    this.testPemuProjectId = this.pemuProjectId + "_TEST";
    this.testPemuProjectIdActive = false;
    this.projectUUID = ZelIds.ulid();
    this.resetInterface();
};

// ---- roots and selections ----

Model.prototype.getGatewaysRoot = function () { return this.m_oGatewaysRoot; };
Model.prototype.getComponentsRoot = function () { return this.m_oComponentsRoot; };
Model.prototype.getUIComponentsRoot = function () { return this.m_oInterfaceRoot; };
Model.prototype.getUsersRoot = function () { return this.m_oUsersRoot; };
Model.prototype.getRelationsRoot = function () { return this.m_oRelationsRoot; };

Model.prototype.getSelectGateway = function () { return this.m_oSelGateway; };
Model.prototype.setSelectGateway = function (node) {
    if (!(node instanceof Node) || !(node.data instanceof Gateway)) return undefined;
    this.m_oSelGateway = node;
    return node;
};
Model.prototype.deselectGateway = function () { var n = this.m_oSelGateway; this.m_oSelGateway = undefined; return n; };

Model.prototype.getSelectComponent = function () { return this.m_oSelComponent; };
Model.prototype.setSelectComponent = function (node) {
    if (node === this.m_oComponentsRoot) return undefined;
    if (!(node instanceof Node) || !(node.data instanceof Component)) {
        console.log("oComponent is not a Component instance");
        return undefined;
    }
    this.m_oSelComponent = node;
    return node;
};
Model.prototype.deselectComponent = function () { var n = this.m_oSelComponent; this.m_oSelComponent = undefined; return n; };

Model.prototype.getSelectUser = function () { return this.m_oSelUser; };
Model.prototype.setSelectUser = function (node) {
    if (!(node instanceof Node)) throw new Error("oNode is not a Node instance");
    if (!(node.data instanceof User)) throw new Error("oNode does not contain a UIComponent instance");
    this.m_oSelUser = node;
    this.m_oSelUIComponent = undefined;
    return node;
};

Model.prototype.getSelectUIComponent = function () { return this.m_oSelUIComponent; };
Model.prototype.setSelectUIComponent = function (node) {
    if (!(node instanceof Node)) { console.log("oNode is not a Node instance"); return; }
    if (typeof UIComponent === "undefined" || !(node.data instanceof UIComponent)) {
        console.log("oNode does not contain a UIComponent instance");
        return;
    }
    this.m_oSelUIComponent = node;
    return node;
};
Model.prototype.deselectUIComponent = function () { var n = this.m_oSelUIComponent; this.m_oSelUIComponent = undefined; return n; };

// ---- gateways ----

Model.prototype.addGateway = function (UId) {
    if (UId === undefined || UId === null || UId === "") UId = this.GatewaysUniqueIdAssign.getNextFreeId();
    else this.GatewaysUniqueIdAssign.setHighestId(UId);
    var node = new Node(new Gateway(this.GatewaysIdAssign.getId(), UId));
    this.m_oGatewaysRoot.addChild(node);
    this.watched("gateway", node.data, true);
    return node;
};

Model.prototype.getGateways = function () { return this.m_oGatewaysRoot.children.slice(); };

Model.prototype.getGatewayByUid = function (UId, root) {
    if (UId === undefined) return undefined;
    var found;
    (root || this.m_oGatewaysRoot).walk(function (n) {
        // eslint-disable-next-line eqeqeq
        if (n.data instanceof Gateway && n.data.UId == UId) { found = n; return true; }
    });
    return found;
};

Model.prototype.getGatewaysByProtocol = function (protocol) {
    return this.m_oGatewaysRoot.children.filter(function (n) { return n.data.getProtocol() === protocol; });
};

Model.prototype.getVirtualGateway = function () {
    return this.getGatewaysByProtocol("ghost")[0];
};

Model.prototype.removeGateway = function (node) {
    // The built-in gateways belong to every project and are never removed.
    if (!(node instanceof Node) || !(node.data instanceof Gateway) || node.tParent !== this.m_oGatewaysRoot ||
        node.data.isSpecial() || this.m_oGatewaysRoot.removeChild(node) !== 0) {
        throw new Error("Gateway node can't be removed");
    }
    if (this.m_oSelGateway === node) this.m_oSelGateway = undefined;
    var ghost = this.getVirtualGateway();
    var moved = [];
    this.m_oComponentsRoot.walk(function (n) {
        if (n.data instanceof Component && n.data.getParamVal("gateway") === node) moved.push(n);
    });
    var sel = this.m_oSelComponent;
    if (sel && moved.indexOf(sel) >= 0) this.m_oSelComponent = undefined;
    for (var i = 0; i < moved.length; i++) {
        var c = moved[i].data;
        if (typeof $ !== "undefined" && $ && typeof $.publish === "function") {
            $.publish("/model/components/" + c.id + "/update/parameter", [c, "gateway", ghost]);
        }
        // Without a topic handler (or one that refused) the move is still made.
        if (c.getParamVal("gateway") === node) {
            if (ghost) c.addParamVal("gateway", ghost);
            else c.removeParam("gateway");
        }
        this.onlyRegistry.track(moved[i]);
    }
    this.watched("gateway", node.data, false);
    return moved.length;
};

// ---- components ----

// Outside a load only types this program defines are created; a load keeps records of other types and
// gives the components their app ids itself.
Model.prototype.addComponent = function (UId, parent, UUID, type) {
    if (!this.m_bLoading && !this.isKnownComponentType(type)) {
        throw new Error("Component type has no definition: " + String(type));
    }
    if (UId === undefined || UId === null || UId === "") UId = this.ComponentUniqueIdAssign.getNextFreeId();
    else if (!Model.isReservedUId(UId)) this.ComponentUniqueIdAssign.setHighestId(UId);
    var Cls = Model.componentClass(type);
    var component = new Cls(this.ComponentIdAssign.getId(), UId, UUID, this.m_bLoading ? null : undefined);
    if (type !== undefined) component.setType(type);
    var node = new Node(component);
    var into = parent instanceof Node ? parent : this.m_oComponentsRoot;
    into.addChild(node);
    component.parentUId = into === this.m_oComponentsRoot || !(into.data instanceof Component) ? undefined : into.data.UId;
    this.m_aComponentsByCreation.push(node);
    this.trackComponent(node);
    return node;
};

// Sets a component's type and gives it the class of that type (a typed class, else Component).
Model.prototype.retypeComponent = function (component, type) {
    var Cls = Model.componentClass(type);
    if (Object.getPrototypeOf(component) !== Cls.prototype) Object.setPrototypeOf(component, Cls.prototype);
    component.setType(type);
};

Model.prototype.trackComponent = function (node) {
    if (!(node instanceof Node) || !(node.data instanceof Component)) return;
    var c = node.data;
    if (c.UId !== undefined) this.optimizedDictionary[String(c.UId)] = node;
    if (c.UUID !== undefined) this.optimizedUUIDDictionary[String(c.UUID)] = node;
    this.onlyRegistry.track(node);
    this.watched("component", c, true);
};

// Points the UId and UUID look-ups at the node again (a temporary twin sharing its UUID took them,
// or its UUID changed from `formerUUID`).
Model.prototype.reindexComponent = function (node, formerUUID) {
    if (!(node instanceof Node) || !(node.data instanceof Component)) return;
    if (formerUUID !== undefined && this.optimizedUUIDDictionary[String(formerUUID)] === node) {
        delete this.optimizedUUIDDictionary[String(formerUUID)];
    }
    if (node.data.UId !== undefined) this.optimizedDictionary[String(node.data.UId)] = node;
    if (node.data.UUID !== undefined) this.optimizedUUIDDictionary[String(node.data.UUID)] = node;
    node.data.changed();
};

Model.prototype.forgetComponent = function (node) {
    var c = node.data;
    if (this.optimizedDictionary[String(c.UId)] === node) delete this.optimizedDictionary[String(c.UId)];
    if (this.optimizedUUIDDictionary[String(c.UUID)] === node) delete this.optimizedUUIDDictionary[String(c.UUID)];
    this.onlyRegistry.unregister(node);
    this.watched("component", c, false);
};

// Moves a component node under another group (the root when none) and keeps its `parentUId`.
Model.prototype.moveComponent = function (node, parent) {
    var into = parent instanceof Node ? parent : this.m_oComponentsRoot;
    into.addChild(node);
    node.data.parentUId = into === this.m_oComponentsRoot ? undefined : into.data.UId;
    return node;
};

Model.prototype.isInside = function (node, root) {
    for (var n = node; n !== undefined; n = n.tParent) if (n === root) return true;
    return false;
};

Model.prototype.findComponent = function (field, value, root) {
    var found;
    (root || this.m_oComponentsRoot).walk(function (n) {
        // eslint-disable-next-line eqeqeq
        if (n.data instanceof Component && n.data[field] == value) { found = n; return true; }
    });
    return found;
};

// While a document is read every component enters through `trackComponent`, so a miss in the
// dictionaries is a miss in the tree: the walk (one per record would make a load quadratic) is skipped.
Model.prototype.getComponentByUid = function (UId, root) {
    if (UId === undefined) return undefined;
    var hit = this.optimizedDictionary[String(UId)];
    if (hit && hit.data.UId == UId && this.isInside(hit, root || this.m_oComponentsRoot)) return hit; // eslint-disable-line eqeqeq
    if (!hit && this.m_bLoading && String(UId) === String(Number(UId))) return undefined;
    return this.findComponent("UId", UId, root);
};

Model.prototype.getComponentByUUID = function (UUID, root) {
    if (UUID === undefined) return undefined;
    var hit = this.optimizedUUIDDictionary[String(UUID)];
    if (hit && hit.data.UUID == UUID && this.isInside(hit, root || this.m_oComponentsRoot)) return hit; // eslint-disable-line eqeqeq
    if (!hit && this.m_bLoading && typeof UUID === "string") return undefined;
    return this.findComponent("UUID", UUID, root);
};

Model.prototype.removeComponent = function (node) {
    if (node === this.m_oComponentsRoot) throw new Error("Can not remove root node");
    if (!(node instanceof Node) || node.tParent === undefined) throw new Error("Can not remove node from undefined parent");
    var parent = node.tParent;
    var subtree = [];
    node.walk(function (n) { subtree.push(n); });
    if (parent.removeChild(node) !== 0) throw new Error("Can not remove node");
    var gone = new Set(subtree);
    this.m_aComponentsByCreation = this.m_aComponentsByCreation.filter(function (n) { return !gone.has(n); });
    for (var i = 0; i < subtree.length; i++) {
        if (subtree[i].data instanceof Component) this.forgetComponent(subtree[i]);
        if (this.m_oSelComponent === subtree[i]) this.m_oSelComponent = undefined;
    }
    var self = this;
    this.m_oUsersRoot.children.forEach(function (userNode) {
        var user = userNode.data;
        if (Array.isArray(user.UI)) user.UI = self.pruneInterface(user.UI);
    });
    return true;
};

// Drops from a serialised interface every element that shows a component no longer in the tree,
// with its direct children, except those that show a component still in the tree. An element kept
// whose parent went moves up to its nearest kept ancestor (the top when none), so the next rebuild
// still finds its parent; no element that shows a live component is lost.
Model.prototype.pruneInterface = function (list) {
    var self = this;
    var key = function (v) { return v === undefined || v === null ? undefined : String(v); };
    var parentOf = function (e) { return key(e.parentUid !== undefined ? e.parentUid : e.parentUId); };
    var shows = function (e) { return e.referenceUId !== undefined && e.referenceUId !== null && e.referenceUId !== ""; };
    var live = function (e) { return shows(e) && self.getComponentByUid(e.referenceUId) !== undefined; };
    var byId = Object.create(null);
    var dangling = Object.create(null);
    var removed = Object.create(null);
    list.forEach(function (e) {
        if (!e) return;
        byId[String(e.UId)] = e;
        if (shows(e) && !live(e)) dangling[String(e.UId)] = removed[String(e.UId)] = true;
    });
    list.forEach(function (e) {
        if (e && !removed[String(e.UId)] && dangling[parentOf(e)] && !live(e)) removed[String(e.UId)] = true;
    });
    var keptAncestor = function (e) {
        var seen = Object.create(null);
        for (var p = parentOf(e); p !== undefined && !seen[p]; p = byId[p] ? parentOf(byId[p]) : undefined) {
            seen[p] = true;
            if (!removed[p]) return p;
        }
        return undefined;
    };
    return list.filter(function (e) { return !(e && removed[String(e.UId)]); }).map(function (e) {
        var p = e ? parentOf(e) : undefined;
        if (p === undefined || !removed[p]) return e;
        var up = keptAncestor(e);
        var field = e.parentUid !== undefined ? "parentUid" : "parentUId";
        if (up === undefined) delete e[field];
        else e[field] = byId[up].UId;
        return e;
    });
};

Model.prototype.walkComponents = function (visit) {
    var list = [];
    this.m_oComponentsRoot.walk(function (n) { if (n.data instanceof Component) list.push(n); });
    for (var i = 0; i < list.length; i++) if (visit(list[i]) === true) return;
};

Model.prototype.getComponentByPath = function (names) {
    if (!Array.isArray(names)) names = [names];
    if (names.length === 0) return undefined;
    var match = function (nodes, i) {
        for (var k = 0; k < nodes.length; k++) {
            var n = nodes[k];
            if (n.data.getParamVal("name") !== names[i]) continue;
            if (i === names.length - 1) return n;
            var r = match(n.children, i + 1);
            if (r) return r;
        }
        return undefined;
    };
    return match(this.m_oComponentsRoot.children, 0);
};

// In creation order. The type is read when asked, so a type set after creation counts;
// a node taken out of the tree by other means than `removeComponent` is left out.
Model.prototype.getComponentsByType = function (types) {
    var wanted = String(types).split(",").map(function (t) { return t.trim(); });
    var root = this.m_oComponentsRoot;
    var self = this;
    return this.m_aComponentsByCreation.filter(function (n) {
        return wanted.indexOf(n.data.getType()) >= 0 && n !== root && self.isInside(n, root);
    });
};

Model.prototype.getComponentsByParam = function (param, value) {
    if (arguments.length > 1 && value !== undefined) {
        var seen = Object.create(null), out = [];
        this.walkComponents(function (n) {
            if (n.data.getParamVal(param) === value && !seen[String(n.data.UId)]) {
                seen[String(n.data.UId)] = true;
                out.push(n);
            }
        });
        return out;
    }
    var map = {};
    this.walkComponents(function (n) {
        var v = n.data.getParamVal(param);
        if (v !== undefined && ModelCopy.isSafeKey(String(v))) map[String(v)] = n.data.UId;
    });
    return map;
};

Model.prototype.getComponentsByParams = function () {
    var out = {};
    for (var i = 0; i < arguments.length; i++) if (ModelCopy.isSafeKey(arguments[i])) out[arguments[i]] = this.getComponentsByParam(arguments[i]);
    return out;
};

Model.prototype.getComponentsListByParam = function (param) {
    var map = {};
    this.walkComponents(function (n) {
        var v = n.data.getParamVal(param);
        if (v === undefined || !ModelCopy.isSafeKey(String(v))) return;
        var k = String(v);
        if (!Object.prototype.hasOwnProperty.call(map, k)) map[k] = [];
        map[k].push(n.data.UId);
    });
    return map;
};

Model.prototype.getComponentsListByParams = function () {
    var out = {};
    for (var i = 0; i < arguments.length; i++) if (ModelCopy.isSafeKey(arguments[i])) out[arguments[i]] = this.getComponentsListByParam(arguments[i]);
    return out;
};

Model.prototype.getComponentsByTag = function (tag) {
    var out = [];
    this.walkComponents(function (n) { if (n.data.includeTag(tag)) out.push(n); });
    return out;
};

// ---- users ----

Model.prototype.getUsers = function () { return this.m_oUsersRoot.children.slice(); };

Model.prototype.getUserById = function (id) {
    return this.m_oUsersRoot.children.filter(function (n) { return n.data.id === id; })[0];
};

Model.prototype.getUserByName = function (name) {
    return this.m_oUsersRoot.children.filter(function (n) { return n.data.name === name; })[0];
};

// `ctx` may carry the settings a new user takes: {qrVersion, qrType, translate}.
Model.prototype.addUser = function (name, id, ctx) {
    if (typeof name !== "string") throw new Error("Invalid strName parameter");
    ctx = ctx || {};
    var num;
    if (id !== undefined && id !== null && id !== "") {
        var m = /^\D*(\d+)/.exec(String(id));
        num = m ? parseInt(m[1], 10) : undefined;
    }
    if (num !== undefined) this.UserIdAssign.setNextFreeId(num);
    else num = parseInt(this.UserIdAssign.getId(), 10);
    var userId = "user_" + num;
    while (this.getUserById(userId)) userId = "user_" + this.UserIdAssign.getId();
    if (this.getUserByName(name)) name = userId;
    var admin = this.m_oUsersRoot.children.length === 0 && name === "admin";
    var user = new User(userId, name, {
        skin: this.skin, version: this.version, pemuProjectId: this.pemuProjectId,
        qrVersion: ctx.qrVersion, qrType: ctx.qrType, admin: admin
    });
    if (admin) {
        var tr = typeof ctx.translate === "function" ? ctx.translate : (typeof _D === "function" ? _D : function (t) { return t; });
        user.description = tr("System administrator");
    }
    var node = new Node(user);
    this.m_oUsersRoot.addChild(node);
    this.watched("user", user, true);
    return node;
};

Model.prototype.removeUser = function (node) {
    if (!(node instanceof Node) || !(node.data instanceof User) || node.tParent !== this.m_oUsersRoot ||
        this.m_oUsersRoot.removeChild(node) !== 0) {
        throw new Error("User node can't be removed");
    }
    if (this.m_oSelUser === node) { this.m_oSelUser = undefined; this.m_oSelUIComponent = undefined; }
    this.watched("user", node.data, false);
    return true;
};

// ---- interface elements of the selected user ----

Model.prototype.addUIComponent = function (UId, parent, level, options) {
    options = options || {};
    if (typeof UIComponent !== "function") throw new Error("UIComponent is not loaded");
    var id = options.id !== undefined ? options.id : this.InterfaceIdAssign.getId();
    if (UId === undefined || UId === null || UId === "") UId = this.InterfaceUIIdAssign.getNextFreeId();
    else this.InterfaceUIIdAssign.setHighestId(UId);
    var node = new Node(new UIComponent(id, UId, level, options));
    var into = parent instanceof Node ? parent : this.m_oInterfaceRoot;
    into.addChild(node);
    if (node.data && into !== this.m_oInterfaceRoot && into.data) node.data.parentUId = into.data.UId;
    this.optimized_getUIComponentByUid[String(UId)] = node;
    return node;
};

Model.prototype.removeUIComponent = function (node) {
    if (node === this.m_oInterfaceRoot) return 1;
    var parent = node instanceof Node ? node.tParent : undefined;
    if (!parent || parent.removeChild(node) !== 0) return 2;
    var self = this;
    node.walk(function (n) {
        if (n.data && self.optimized_getUIComponentByUid[String(n.data.UId)] === n) delete self.optimized_getUIComponentByUid[String(n.data.UId)];
        if (self.m_oSelUIComponent === n) self.m_oSelUIComponent = undefined;
    });
    return 0;
};

Model.prototype.getUIComponentByUid = function (UId) {
    return UId === undefined ? undefined : this.optimized_getUIComponentByUid[String(UId)];
};

Model.prototype.getUIComponentByName = function (name) {
    var found;
    this.walkComponents(function (n) { if (n.data.getParamVal("name") === name) { found = n; return true; } });
    return found;
};

Model.prototype.getUIComponentByUserData = function (text) {
    var found;
    this.walkComponents(function (n) { if (n.data.getParamVal("ghost/userdata") === text) { found = n; return true; } });
    return found;
};

// ---- relations ----

Model.prototype.addRelation = function () {
    var node = new Node(new Relation(this.RelationsIdAssign.getId()));
    this.m_oRelationsRoot.addChild(node);
    this.watched("relation", node.data, true);
    return node;
};

Model.prototype.removeRelation = function (node) {
    var done = this.m_oRelationsRoot.removeChild(node);
    if (done === 0) this.watched("relation", node.data, false);
    return done;
};

// ---- statistics and sizes ----

Model.isBuiltIn = function (obj) {
    var v = obj.getParamVal("special");
    return v !== undefined && v !== null && v !== "";
};

Model.prototype.getProjectStats = function () {
    var stats = { components: 0, groups: 0, types: {}, gatewayUse: {}, gateways: {}, users: this.m_oUsersRoot.children.length };
    var bump = function (obj, key) {
        key = String(key);
        if (!ModelCopy.isSafeKey(key)) return;
        obj[key] = (Object.prototype.hasOwnProperty.call(obj, key) ? obj[key] : 0) + 1;
    };
    this.walkComponents(function (n) {
        var c = n.data;
        if (Model.isBuiltIn(c)) return;
        if (c.getType() === "group") { stats.groups++; return; }
        stats.components++;
        bump(stats.types, c.getType());
        var gw = c.getParamVal("gateway");
        if (gw && gw.data instanceof Gateway) bump(stats.gatewayUse, gw.data.getProtocol());
    });
    this.m_oGatewaysRoot.children.forEach(function (n) {
        if (!n.data.isSpecial()) bump(stats.gateways, n.data.getProtocol());
    });
    return stats;
};

Model.prototype.byteLength = function (text) {
    text = String(text);
    var n = text.length;
    for (var i = 0; i < text.length; i++) {
        var c = text.charCodeAt(i);
        if ((c >= 0x80 && c <= 0x7ff) || (c >= 0xd800 && c <= 0xdfff)) n += 1;
        else if ((c >= 0x800 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xffff)) n += 2;
    }
    return n;
};

Model.prototype.componentRecordForSave = function (node) {
    var rec = node.data.encodeJSON();
    var parent = node.tParent;
    if (!node.data.isUnknownType() && parent && parent.data instanceof Component) {
        var pid = parent.data.getParamVal("pemuComponentId");
        if (pid !== undefined) rec.pemuParentId = pid;
    }
    return rec;
};

Model.prototype.getProjectWeights = function () {
    var self = this;
    var out = { components: 0, users: 0, other: 0, list: [] };
    this.walkComponents(function (n) {
        var json = JSON.stringify(self.componentRecordForSave(n));
        var size = self.byteLength(json);
        out.components += size;
        if (!Model.isBuiltIn(n.data)) out.list.push({ kind: "component", node: n, size: size, json: json });
    });
    this.m_oUsersRoot.children.forEach(function (n) {
        var json = JSON.stringify(n.data.encodeJSON(self.projectUUID));
        var size = self.byteLength(json);
        out.users += size;
        out.list.push({ kind: "user", node: n, size: size, json: json });
    });
    var rest = [
        this.m_oGatewaysRoot.children.map(function (n) { return n.data.encodeJSON(); }),
        this.m_oRelationsRoot.children.map(function (n) { return n.data.encodeJSON(); }),
        this.skin === undefined ? null : this.skin, this.Rules, this.MQTT_Topics.toJSON()
    ];
    for (var i = 0; i < rest.length; i++) out.other += this.byteLength(JSON.stringify(rest[i]));
    return out;
};

// `convert(userNode)` answers the app-UI document the save would write for the user (or nothing).
Model.prototype.getInterfaceWeights = function (convert) {
    var self = this, out = [];
    if (typeof convert !== "function") return out;
    this.m_oUsersRoot.children.forEach(function (n) {
        var doc;
        try { doc = convert(n); } catch (e) { console.error(e); doc = undefined; }
        if (doc === undefined || doc === null) return;
        var json = JSON.stringify(doc);
        out.push({ user: n, size: self.byteLength(json), json: json });
    });
    return out;
};
