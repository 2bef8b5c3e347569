// Component of type "info". Also holds what the six typed component classes share: the clean-up of
// the parameters of gateway protocols other than the component's own, and the text format that a
// value data type gives (info and thermostat).
function ComponentInfo(id, UId, UUID, appId) {
    Component.call(this, id, UId, UUID, appId);
}

ComponentInfo.prototype = Object.create(Component.prototype);
ComponentInfo.prototype.constructor = ComponentInfo;
ComponentInfo.TYPE = "info";

// Protocols whose parameters count as one family.
ComponentInfo.FAMILIES = [["knx", "knx2", "knx-template"], ["bticino", "bticino2"], ["satel", "satel2"],
    ["modbusrtutcp", "modbusrtu2"], ["mqtt-broker", "mqtt-broker2"], ["modbustcp", "modbustcp2"]];
// Areas every component keeps, and areas of protocols no longer offered that old projects still hold.
ComponentInfo.SHARED_AREAS = ["gui", "ghost", "pemu"];
ComponentInfo.LEGACY_AREAS = ["zel", "openwebnet", "odic", "ave", "web"];

// Every parameter area that belongs to a gateway protocol.
ComponentInfo.protocolAreas = function () {
    var out = Object.create(null);
    Object.keys(Component.PROTOCOL_AREAS).forEach(function (p) {
        out[p] = true;
        var areas = Component.PROTOCOL_AREAS[p];
        if (areas && areas[1]) out[areas[1]] = true;
    });
    ComponentInfo.LEGACY_AREAS.forEach(function (a) { out[a] = true; });
    ComponentInfo.SHARED_AREAS.forEach(function (a) { delete out[a]; });
    return out;
};

// The areas a component on a gateway of `protocol` keeps.
ComponentInfo.keptAreas = function (protocol) {
    var family = [protocol];
    ComponentInfo.FAMILIES.forEach(function (f) { if (f.indexOf(protocol) >= 0) family = f; });
    var out = Object.create(null);
    family.forEach(function (p) {
        out[p] = true;
        var areas = Component.PROTOCOL_AREAS[p];
        if (areas && areas[1]) out[areas[1]] = true;
    });
    ComponentInfo.SHARED_AREAS.forEach(function (a) { out[a] = true; });
    return out;
};

// Removes the parameters of every protocol other than the gateway's (its family counts as one).
// Answers the keys removed; a component without gateway keeps everything.
ComponentInfo.cleanUnusedParams = function (c) {
    var gw = c.getParamVal("gateway");
    var protocol = gw && gw.data ? gw.data.getProtocol() : undefined;
    if (!protocol) return [];
    var areas = ComponentInfo.protocolAreas(), kept = ComponentInfo.keptAreas(protocol), removed = [];
    Object.keys(c.getData()).forEach(function (k) {
        var i = k.indexOf("/");
        if (i <= 0) return;
        var area = k.slice(0, i);
        if (areas[area] && !kept[area]) { c.removeParam(k); removed.push(k); }
    });
    return removed;
};

ComponentInfo.prototype.cleanUnusedParams = function () { return ComponentInfo.cleanUnusedParams(this); };

// The row of a value data type ({datatype, type, values} of info/datatype.json) by name; the start-up
// hands in the table's lookup. Undefined for an unknown name.
ComponentInfo.datatypeOf = function () { return undefined; };

// A data type's values become `gui/textFormat` and `textFormat` (copies); a "sensor" is not
// incremental, the others are. Answers whether a row was applied.
ComponentInfo.setTextFormat = function (c, row) {
    if (!row || typeof row !== "object" || !row.values || typeof row.values !== "object") return false;
    c.addParamVal("gui/textFormat", ModelCopy.deep(row.values));
    c.addParamVal("textFormat", ModelCopy.deep(row.values));
    c.addParamVal("gui/incremental", row.type !== "sensor");
    return true;
};

// `row`: a data type row, or its name.
ComponentInfo.prototype.setTextFormat = function (row) {
    return ComponentInfo.setTextFormat(this, typeof row === "string" ? ComponentInfo.datatypeOf(row) : row);
};

// A component loaded or made with a data type but without its text format gets the data type's.
ComponentInfo.prototype.afterComponentLoad = function () {
    var name = this.getParamVal("gui/datatype"), tf = this.getParamVal("textFormat");
    if (typeof name !== "string" || name === "" || name === "Custom") return false;
    if (tf && typeof tf === "object" && Array.isArray(tf.format) && tf.format.length) return false;
    return this.setTextFormat(name);
};
