// A project component: a server parameter with its type, parameters and value description. Its app id
// (`pemuComponentId`) is new unless appId is null: a load gives it the record's, or a new one after.
function Component(id, UId, UUID, appId) {
    this.id = id;
    this.UId = UId;
    this.UUID = undefined;
    this.parentUId = undefined;
    this.type = undefined;
    this.tag = undefined;
    this.m_Data = { pemuComponentId: undefined, interfacesLinkedUIComponents: [] };
    this.m_oDescriptor = new ComponentDescriptor();
    this.HTMLViewReference = undefined;
    // the model's change count at this component's last change (see `changed`)
    this.m_nRevision = 0;
    if (UUID !== undefined && UUID !== null && UUID !== "") {
        this.UUID = UUID;
        if (appId !== null) this.m_Data.pemuComponentId = ZelIds.ulid();
    } else if (appId === null) {
        this.UUID = this.generateUUID();
    } else {
        this.newUUID();
    }
}

Component.PARAM_PREFIX_PROTOCOLS = {
    "knx": ["knx", "knx2", "knx-template"],
    "bticino": ["bticino", "bticino2"],
    "satel": ["satel", "satel2"],
    "modbusrtutcp": ["modbusrtutcp", "modbusrtu2"],
    "mqtt-broker": ["mqtt-broker", "mqtt-broker2"]
};

// Panels and the typed component classes also read area "modbustcp" for modbustcp2 gateways.
Component.PANEL_PARAM_PREFIX_PROTOCOLS = (function () {
    var t = {};
    Object.keys(Component.PARAM_PREFIX_PROTOCOLS).forEach(function (k) { t[k] = Component.PARAM_PREFIX_PROTOCOLS[k]; });
    t.modbustcp = ["modbustcp", "modbustcp2"];
    return t;
})();

// Whether components on gateways of `protocol` use the parameters under `area`; `forPanels` adds the
// panels' modbustcp2 rule.
Component.protocolUsesPrefix = function (protocol, area, forPanels) {
    var table = forPanels === true ? Component.PANEL_PARAM_PREFIX_PROTOCOLS : Component.PARAM_PREFIX_PROTOCOLS;
    if (Object.prototype.hasOwnProperty.call(table, area)) return table[area].indexOf(protocol) >= 0;
    return protocol === area;
};

// Parameter areas of each gateway protocol: [the gateway's own area, the area its components bind in];
// null where it has none of its own. "zel" is no longer offered but old projects hold such gateways.
Component.PROTOCOL_AREAS = {
    "aidoo_pro": ["aidoo_pro", null],
    "assaabloy": ["assaabloy", "assaabloy"],
    "artnet": ["artnet", "artnet"],
    "bacnet_client": ["bacnet", null],
    "bacnet_server": [null, "gui"],
    "bticino2": ["bticino", "bticino"],
    "bticino": ["bticino", "bticino"],
    "clicksend": ["clicksend", "clicksend"],
    "dahua": ["dahua", "gui"],
    "denonavr": ["denonavr", null],
    "dummy": [null, null],
    "elmo": ["elmo", "elmo"],
    "enocean": ["enocean", "enocean"],
    "broadlinkir": ["broadlinkir", "broadlinkir"],
    "global_cache": ["global_cache", "global_cache"],
    "gui": [null, "gui"],
    "hikvision": ["hikvision", "hikvision"],
    "hykon": ["hykon", "hykon"],
    "http": ["http", "http"],
    "http2": ["http", "http"],
    "influxdb": ["influxdb", "influxdb"],
    "influxdb2": ["influxdb2", "influxdb2"],
    "halvecac": ["halvecac", null],
    "halvecdataserver": ["halvecdataserver", null],
    "halvecsimpleserial": ["halvecsimpleserial", "halvecsimpleserial"],
    "halvecudp": ["halvecudp", "halvecudp"],
    "knx": ["knx", "knx"],
    "knx-template": [null, "knx"],
    "knx2": ["knx", "knx"],
    "knx3": ["knx3", "knx3"],
    "ksenia": ["ksenia", null],
    "lutronra2s": ["lutronra2s", "lutronra2s"],
    "matter": ["matter", null],
    "modbusrtu2": ["modbusrtutcp", "modbusrtutcp"],
    "modbusrtutcp": ["modbusrtutcp", "modbusrtutcp"],
    "modbusrtuslave": ["modbusrtutcp", "modbusrtuslave"],
    "modbustcp": ["modbustcp", "modbustcp"],
    "modbustcp2": ["modbustcp", "modbustcp"],
    "modbustcpslave": ["modbustcp", "modbusslave"],
    "mqtt-broker": ["mqtt-broker", "mqtt-broker"],
    "mqtt-broker2": ["mqtt-broker", "mqtt-broker"],
    "ocpp": ["ocpp", null],
    "only": ["only", "only"],
    "osc": ["osc", "osc"],
    "hue": [null, "hue"],
    "rako": ["rako", null],
    "routeros": ["routeros", "routeros"],
    "syncmaster": ["syncmaster", "syncmaster"],
    "satel": ["satel", "satel"],
    "satel2": ["satel", "satel"],
    "serialraw": ["serialraw", "serialraw"],
    "serialRs485": ["serialRs485", null],
    "smartintego": ["smartintego", "smartintego"],
    "snmp": ["snmp", null],
    "tcp": ["tcp", "tcp"],
    "tecnoalarm": ["tecnoalarm", "tecnoalarm"],
    "avs": ["avs", null],
    "lg": ["lg", null],
    "tvsony": ["sony", null],
    "tvapple": ["apple", null],
    "tvsamsung": ["samsung", null],
    "datagram": ["datagram", "datagram"],
    "url": [null, "url"],
    "video": [null, null],
    "vimar": ["knx", "vimar"],
    "ghost": [null, "ghost"],
    "corvane": ["corvane", "corvane"],
    "corvanenubrafree": ["corvanenubrafree", "corvanenubrafree"],
    "zwave": ["zwave", "zwave"],
    "zwave2": ["zwave", "zwave"],
    "zwave3": [null, null],
    "zigbee3": ["zigbee", null],
    "zel": ["zel", "zel"]
};

Component.gatewayArea = function (protocol) {
    return Object.prototype.hasOwnProperty.call(Component.PROTOCOL_AREAS, protocol) ? Component.PROTOCOL_AREAS[protocol][0] : undefined;
};

Component.componentArea = function (protocol) {
    return Object.prototype.hasOwnProperty.call(Component.PROTOCOL_AREAS, protocol) ? Component.PROTOCOL_AREAS[protocol][1] : undefined;
};

// Parameters the search never looks at.
Component.SEARCH_SKIPPED = [
    "name", "cache", "customData", "defaultDetailViewMode", "defaultViewMode", "history", "icons",
    "iconsLinkToComponentUID", "interfacesLinkedUIComponents", "parentUId", "reversed", "savelastvalue",
    "uservisibility", "viewmodelist", "pemuComponentId", "knx/id", "pemu/readDelay", "gateway", "gatewayname"
];

// SEARCH_SKIPPED as a set, made again when the list changes.
Component.searchSkipped = function () {
    var list = Component.SEARCH_SKIPPED, c = Component.skippedCache;
    if (!c || c.list !== list || c.length !== list.length) {
        c = Component.skippedCache = { list: list, length: list.length, set: Object.create(null) };
        for (var i = 0; i < list.length; i++) c.set[list[i]] = true;
    }
    return c.set;
};

// Record keys that are not parameters.
Component.RECORD_KEYS = ["UId", "parentUId", "type", "UUID", "descriptor", "pemuParentId", "gatewayname"];

// Called with (component, key, value) after every setParamVal when set (a seam for the tests); the
// page's multi-selection hears of edits through the panel and the parameter topic instead.
Component.onParamChanged = undefined;

// Every change the model makes to a component (parameters, type, ids) counts, so that what is kept
// about it elsewhere (the search's texts) can tell it is stale.
Component.prototype.changed = function () {
    this.m_nRevision = ++Node.revision.data;
};

Component.prototype.newUUID = function () {
    this.UUID = this.generateUUID();
    this.m_Data.pemuComponentId = ZelIds.ulid();
    this.changed();
    return this.UUID;
};

Component.prototype.generateUUID = function () { return ZelIds.uuid4(); };

Component.prototype.generateShortUUID = function (length, base) { return ZelIds.shortCode(length, base); };

Component.prototype.addParamVal = function (key, value) {
    if (!ModelCopy.isSafeKey(key)) return 1;
    this.m_Data[key] = value;
    this.changed();
    return 0;
};

Component.prototype.setParamVal = function (key, value) {
    if (!ModelCopy.isSafeKey(key)) return 1;
    this.m_Data[key] = value;
    this.changed();
    if (typeof Component.onParamChanged === "function") Component.onParamChanged(this, key, value);
    return 0;
};

Component.prototype.getParamVal = function (key) {
    return Object.prototype.hasOwnProperty.call(this.m_Data, key) ? this.m_Data[key] : undefined;
};

Component.prototype.removeParam = function (key) {
    delete this.m_Data[key];
    this.changed();
};

Component.prototype.getData = function () { return this.m_Data; };

Component.prototype.setType = function (type) {
    if (type === undefined) { delete this.type; this.changed(); return 0; }
    if (typeof type !== "string") {
        console.log("Type of input parameter is not a string");
        return 1;
    }
    this.type = type;
    this.changed();
    return 0;
};

// What a change of type or a refill alters: parameters, type, class, descriptor and the hooks the
// type scripts attached. `restoreState` puts a snapshot back in place, keeping the parameter object.
Component.prototype.snapshotState = function () {
    var self = this, hooks = {};
    Object.keys(this).forEach(function (k) { if (typeof self[k] === "function") hooks[k] = self[k]; });
    return { data: Object.assign({}, this.m_Data), type: this.type, proto: Object.getPrototypeOf(this),
        descriptor: this.m_oDescriptor, descriptorFields: ModelCopy.deep(Object.assign({}, this.m_oDescriptor)), hooks: hooks };
};

Component.prototype.restoreState = function (s) {
    var self = this;
    Object.keys(this.m_Data).forEach(function (k) { delete self.m_Data[k]; });
    Object.assign(this.m_Data, s.data);
    Object.keys(this).forEach(function (k) { if (typeof self[k] === "function") delete self[k]; });
    Object.keys(s.hooks).forEach(function (k) { self[k] = s.hooks[k]; });
    if (Object.getPrototypeOf(this) !== s.proto) Object.setPrototypeOf(this, s.proto);
    this.type = s.type;
    this.m_oDescriptor = s.descriptor;
    var d = this.m_oDescriptor;
    Object.keys(d).forEach(function (k) { delete d[k]; });
    Object.assign(d, ModelCopy.deep(s.descriptorFields));
    this.changed();
};

Component.prototype.setTag = function (tag) {
    if (typeof tag !== "string") return 1;
    this.tag = tag;
    return 0;
};

Component.prototype.includeTag = function (tag) {
    var tags = this.m_Data.tags;
    return typeof tags === "string" && tags.indexOf(tag) >= 0;
};

Component.prototype.getType = function () { return this.type; };
Component.prototype.getTag = function () { return this.tag; };
Component.prototype.getDescriptor = function () { return this.m_oDescriptor; };
Component.prototype.isUnknownType = function () { return this.m_oUnknownRecord !== undefined; };

// Keeps `record` as given: the type runs no code, the record's values are readable as parameters and the
// component serialises back to exactly `record` (its place and ids from the model).
Component.prototype.keepRecord = function (record) {
    var appId = this.m_Data.pemuComponentId;
    if (appId === undefined && !Object.prototype.hasOwnProperty.call(record, "pemuComponentId")) appId = ZelIds.ulid();
    this.m_Data = { pemuComponentId: appId, interfacesLinkedUIComponents: [] };
    this.m_oDescriptor = new ComponentDescriptor();
    this.type = typeof record.type === "string" ? record.type : undefined;
    this.m_oUnknownRecord = ModelCopy.deep(record);
    var keys = Object.keys(record);
    for (var i = 0; i < keys.length; i++) {
        var k = keys[i];
        if (Component.RECORD_KEYS.indexOf(k) >= 0 || k === "gateway" || !ModelCopy.isSafeKey(k)) continue;
        this.m_Data[k] = ModelCopy.deep(record[k]);
    }
    this.changed();
};

// The component record of the project JSON (without `pemuParentId`, which the save adds).
Component.prototype.encodeJSON = function () {
    if (this.m_oUnknownRecord !== undefined) return this.encodeUnknownJSON();
    var rec = {};
    rec.UId = this.UId;
    if (this.parentUId !== undefined) rec.parentUId = this.parentUId;
    rec.type = this.type;
    rec.UUID = this.UUID;
    rec.pemuComponentId = this.m_Data.pemuComponentId;
    rec.descriptor = this.m_oDescriptor.encodeJSON();
    var keys = Object.keys(this.m_Data);
    for (var i = 0; i < keys.length; i++) {
        var key = keys[i], value = this.m_Data[key];
        if (key === "interfacesLinkedUIComponents" || key === "parentUId" || key === "pemuComponentId") continue;
        if (key === "gateway") {
            // A gateway no longer in the gateway list is not written.
            var gw = value && value.tParent !== undefined ? value.data : undefined;
            if (gw) {
                rec.gateway = gw.UId;
                rec.gatewayname = gw.getName();
            }
            continue;
        }
        if (key === "gatewayname") continue;
        rec[key] = Array.isArray(value) ? ModelCopy.deep(value) : value;
    }
    return rec;
};

// A component whose type this program does not know is written as it was read,
// with only its place and ids taken from the model.
Component.prototype.encodeUnknownJSON = function () {
    var src = this.m_oUnknownRecord, rec = {};
    var keys = Object.keys(src);
    for (var i = 0; i < keys.length; i++) {
        var key = keys[i];
        if (key === "UId") {
            rec.UId = this.UId;
            if (this.parentUId !== undefined) rec.parentUId = this.parentUId;
        } else if (key === "parentUId") {
            continue;
        } else if (key === "UUID") {
            rec.UUID = this.UUID;
        } else {
            rec[key] = ModelCopy.deep(src[key]);
        }
    }
    if (!("UId" in rec)) rec.UId = this.UId;
    if (!("UUID" in rec)) rec.UUID = this.UUID;
    return rec;
};

// Hooks a type may replace: `remove` answers -1 to keep the component, `updateCustomData` rebuilds `customData`.
Component.prototype.remove = function () { return 0; };
Component.prototype.updateCustomData = function () {};

Component.prototype.encodePemuJSON = function (converter, widgetId) {
    return typeof this.toPemu === "function" ? this.toPemu(converter, widgetId) : {};
};

Component.prototype.encodeIconsToPemu = function (converter) {
    return typeof this.iconsToPemu === "function" ? this.iconsToPemu(converter) : [];
};

// Copies another component's parameters (a node or a record) into this one.
Component.prototype.setParams = function (source, gateway, options) {
    options = options || {};
    var src, fromRecord = false;
    if (source && source.data instanceof Component) src = source.data.m_Data;
    else if (source instanceof Component) src = source.m_Data;
    else { src = source || {}; fromRecord = true; }
    var skip = { UId: true, UUID: true, customData: true, interfacesLinkedUIComponents: true, pemuComponentId: true, gateway: true };
    if (options.sync_names === true) skip.name = true;
    if (fromRecord) for (var r = 0; r < Component.RECORD_KEYS.length; r++) skip[Component.RECORD_KEYS[r]] = true;
    var copy = {};
    var keys = Object.keys(src);
    for (var i = 0; i < keys.length; i++) {
        var key = keys[i];
        if (skip[key] || !ModelCopy.isSafeKey(key)) continue;
        copy[key] = ModelCopy.deep(src[key]);
    }
    if (gateway !== undefined) copy.gateway = gateway;
    var keys2 = Object.keys(copy);
    for (var j = 0; j < keys2.length; j++) this.m_Data[keys2[j]] = copy[keys2[j]];
    this.changed();
    return this.m_Data;
};

// Lower case without accents; ASCII text has none to take away.
Component.normalise = function (value) {
    var s = String(value).toLowerCase();
    // eslint-disable-next-line no-control-regex
    return /[^\x00-\x7f]/.test(s) ? s.normalize("NFD").replace(/[\u0300-\u036f]/g, "") : s;
};

// 3 whole value, 2 at the start of a word, 1 anywhere, 0 none; objects and lists to a depth of 3.
Component.matchQuality = function (value, text, depth) {
    depth = depth || 0;
    if (typeof value === "string" || typeof value === "number") {
        var s = Component.normalise(value);
        if (s === text) return 3;
        var best = 0;
        for (var i = s.indexOf(text); i >= 0; i = s.indexOf(text, i + 1)) {
            if (i === 0 || !/[a-z0-9]/.test(s.charAt(i - 1))) return 2;
            best = 1;
        }
        return best;
    }
    if (depth < 3 && value !== null && (Array.isArray(value) || ModelCopy.isPlainObject(value))) {
        var q = 0;
        if (Array.isArray(value)) {
            for (var j = 0; j < value.length && q < 3; j++) q = Math.max(q, Component.matchQuality(value[j], text, depth + 1));
        } else {
            var ks = Object.keys(value);
            for (var m = 0; m < ks.length && q < 3; m++) q = Math.max(q, Component.matchQuality(value[ks[m]], text, depth + 1));
        }
        return q;
    }
    return 0;
};

// Match rank of the components search; `text` is already lower-cased without accents.
Component.prototype.search = function (text) {
    if (text === undefined || text === null || text === "") return 0;
    text = String(text);
    var d = this.m_Data;
    if (text === Component.normalise(this.UId) || (this.UUID !== undefined && text === Component.normalise(this.UUID))) return 1000;
    if (d.pemuComponentId !== undefined && text === Component.normalise(d.pemuComponentId)) return 1000;
    if (d["knx/id"] !== undefined && d["knx/id"] !== null && text === Component.normalise(d["knx/id"])) return 1000;

    var address = 0;
    var partial = text.indexOf("/") >= 0 && text.charAt(0) !== "/";
    var keys = Object.keys(d);
    for (var i = 0; i < keys.length; i++) {
        var key = keys[i];
        if (!key.startsWith("knx/") || !/^knx\/.*-address$/.test(key) || typeof d[key] !== "string") continue;
        var parts = Component.normalise(d[key]).split(/[\s,;]+/);
        for (var p = 0; p < parts.length; p++) {
            var part = parts[p];
            if (part === "") continue;
            if (part === text) return 500;
            if (partial && part.indexOf(text) === 0) {
                var score = (text.charAt(text.length - 1) === "/" || part.charAt(text.length) === "/") ? 260 : 250;
                if (score > address) address = score;
            }
        }
    }

    var q = d.name !== undefined ? Component.matchQuality(d.name, text) : 0;
    if (address !== 0 || q !== 0) return Math.max(address, 100 * q);

    q = this.type !== undefined ? Component.matchQuality(this.type, text) : 0;
    var gw = d.gateway && d.gateway.data;
    if (q < 3 && gw) q = Math.max(q, Component.matchQuality(gw.getName(), text));
    var skipped = Component.searchSkipped();
    for (var k = 0; k < keys.length && q < 3; k++) {
        if (skipped[keys[k]] === true) continue;
        q = Math.max(q, Component.matchQuality(d[keys[k]], text));
    }
    return 10 * q;
};

Component.prototype.toString = function () {
    return "[Component] - Unique Id: " + this.UId + "; name: " + this.m_Data.name + "; type: " + this.type;
};
