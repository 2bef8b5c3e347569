// Counter of numeric ids: holds the last id handed out.
function Indexer() {
    this.m_iLastId = 0;
}

Indexer.prototype.getNextFreeId = function () {
    this.m_iLastId += 1;
    return this.m_iLastId;
};

Indexer.prototype.getNextFreeIdWithoutIncrement = function () { return this.m_iLastId + 1; };

Indexer.prototype.setHighestId = function (id) {
    var n = typeof id === "number" ? Math.trunc(id) : parseInt(id, 10);
    if (!isNaN(n) && n > this.m_iLastId) this.m_iLastId = n;
};

Indexer.prototype.setId = function (id) {
    var n = typeof id === "number" ? Math.trunc(id) : parseInt(id, 10);
    if (isNaN(n)) {
        console.log("Can't set highest Id. Input parameter is not a number");
        return;
    }
    this.m_iLastId = n;
};

Indexer.prototype.getLastId = function () { return this.m_iLastId; };
