// A gateway to a field bus: its protocol and the parameters its initialisation declared.
function Gateway(id, UId) {
    this.id = id;
    this.UId = UId;
    this._name = undefined;
    this._protocol = undefined;
    this._params = {};
}

Gateway.prototype.addParamVal = function (key, value) {
    if (!ModelCopy.isSafeKey(key)) return 1;
    if (this._params[key] !== undefined) return 1;
    this._params[key] = value;
    return 0;
};

Gateway.prototype.setParamVal = function (key, value) {
    if (!Object.prototype.hasOwnProperty.call(this._params, key) || this._params[key] === undefined) return 1;
    this._params[key] = value;
    return 0;
};

Gateway.prototype.getParamVal = function (key) {
    return Object.prototype.hasOwnProperty.call(this._params, key) ? this._params[key] : undefined;
};

Gateway.prototype.removeParam = function (key) { delete this._params[key]; };
Gateway.prototype.getData = function () { return this._params; };

Gateway.prototype.setName = function (name) {
    if (typeof name !== "string") { console.log("Type of input parameter is not a string"); return 1; }
    this._name = name;
    Node.revision.data++;
    return 0;
};

Gateway.prototype.setProtocol = function (protocol) {
    if (typeof protocol !== "string") { console.log("Type of input parameter is not a string"); return 1; }
    this._protocol = protocol;
    return 0;
};

Gateway.prototype.getName = function () { return this._name; };
Gateway.prototype.getProtocol = function () { return this._protocol; };

Gateway.prototype.isSpecial = function () {
    return this._params.special !== undefined && this._params.special !== null && this._params.special !== "";
};

Gateway.prototype.encodeJSON = function () {
    var rec = { UId: this.UId, name: this._name, protocol: this._protocol };
    var keys = Object.keys(this._params);
    for (var i = 0; i < keys.length; i++) {
        var v = this._params[keys[i]];
        rec[keys[i]] = Array.isArray(v) ? ModelCopy.deep(v) : v;
    }
    return rec;
};

Gateway.prototype.toString = function () {
    return "[Gateway] - Unique Id: " + this.UId + "; name: " + this._name + "; protocol: " + this._protocol;
};
