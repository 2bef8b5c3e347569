// Counter of page element ids: a base word followed by the next number.
function ZelIdAssign(base) {
    this.m_strBase = base === undefined ? "" : String(base);
    this.m_iNext = 0;
}

ZelIdAssign.prototype.getId = function () {
    var id = this.m_strBase + this.m_iNext;
    this.m_iNext += 1;
    return id;
};

ZelIdAssign.prototype.getNextIdWithoutIncrement = function () { return this.m_strBase + (this.m_iNext + 1); };

ZelIdAssign.prototype.setNextFreeId = function (n) {
    var v = typeof n === "number" ? Math.trunc(n) : parseInt(n, 10);
    if (!isNaN(v) && v > this.m_iNext) this.m_iNext = v;
};
