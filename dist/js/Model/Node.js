// Generic tree node of the project model: holds one object and an ordered list of child nodes.
function Node(data) {
    this.data = data;
    this.children = [];
    this.tParent = undefined;
    this.objName = "node";
}

// How many times the model changed, for caches of what it holds: `tree` counts children gained, lost
// or moved, `data` the changes of the objects held (a component also keeps the count of its last one).
Node.revision = { tree: 0, data: 0 };

Node.prototype.addChild = function (child) {
    if (child.tParent !== undefined && child.tParent !== this) child.tParent.removeChild(child);
    child.tParent = this;
    if (this.children.indexOf(child) < 0) this.children.push(child);
    Node.revision.tree++;
    return child;
};

Node.prototype.removeChild = function (child) {
    var i = this.children.indexOf(child);
    if (i < 0) return 1;
    this.children.splice(i, 1);
    child.tParent = undefined;
    Node.revision.tree++;
    return 0;
};

Node.prototype.shiftNode = function (index) {
    var n = typeof index === "number" ? Math.trunc(index) : parseInt(index, 10);
    if (isNaN(n) || n < 0) {
        console.warn("Invalid intIndex parameter: " + index);
        return 1;
    }
    var parent = this.tParent;
    if (parent === undefined) return 2;
    var list = parent.children;
    list.splice(list.indexOf(this), 1);
    list.splice(Math.min(n, list.length), 0, this);
    Node.revision.tree++;
    return 0;
};

Node.prototype.setData = function (data) { this.data = data; };
Node.prototype.getData = function () { return this.data; };
Node.prototype.getParent = function () { return this.tParent; };
Node.prototype.isRoot = function () { return this.tParent === undefined; };
Node.prototype.getChildren = function () { return this.children; };

// The roots hold plain records without an encoder.
Node.prototype.encodeJSON = function () {
    return this.data && typeof this.data.encodeJSON === "function" ? this.data.encodeJSON() : undefined;
};

Node.prototype.getDeep = function () {
    var n = 0;
    for (var p = this.tParent; p !== undefined; p = p.tParent) n++;
    return n;
};

Node.prototype.toString = function () { return "[Node] " + String(this.data); };

Node.prototype.dump = function (indent) {
    indent = indent || "";
    var lines = [indent + this.toString()];
    for (var i = 0; i < this.children.length; i++) lines.push(this.children[i].dump(indent + "\t"));
    return lines.join("\n");
};

// Pre-order walk; the visitor may answer true to stop.
Node.prototype.walk = function (visit) {
    if (visit(this) === true) return true;
    for (var i = 0; i < this.children.length; i++) if (this.children[i].walk(visit) === true) return true;
    return false;
};
