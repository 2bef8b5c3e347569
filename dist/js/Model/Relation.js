// A relation between two components: `source` and `destination` nodes, `operator`, `checkTime`.
function Relation(id) {
    this.id = id;
    this.m_Data = { source: undefined, destination: undefined, operator: "UNIDIRECTIONAL", checkTime: 0 };
    this.isComplete = false;
    this.updateComplete();
}

Relation.prototype.updateComplete = function () {
    var d = this.m_Data;
    this.isComplete = d.source !== undefined && d.destination !== undefined && d.operator !== undefined && d.checkTime !== undefined;
    return this.isComplete;
};

Relation.prototype.setParamVal = function (key, value) {
    if (!ModelCopy.isSafeKey(key)) return 1;
    this.m_Data[key] = value;
    this.updateComplete();
    return 0;
};

Relation.prototype.getParamVal = function (key) {
    return Object.prototype.hasOwnProperty.call(this.m_Data, key) ? this.m_Data[key] : undefined;
};

Relation.prototype.removeParam = function (key) {
    delete this.m_Data[key];
    this.updateComplete();
};

Relation.prototype.encodeJSON = function () {
    var d = this.m_Data;
    var uid = function (n) { return n && n.data ? n.data.UId : undefined; };
    var rec = { operator: d.operator, checkTime: d.checkTime };
    if (uid(d.source) !== undefined) rec.source = uid(d.source);
    if (uid(d.destination) !== undefined) rec.destination = uid(d.destination);
    return rec;
};

Relation.prototype.toString = function () { return "[Relation] - id: " + this.id; };
