// MQTT topic export settings: a topic template and the tree of exported components.
function MQTT_Topics() {
    ModelBase.call(this);
    this.format = "";
    this.tree = undefined;
    this.dataSource = undefined;
}

MQTT_Topics.prototype = Object.create(ModelBase.prototype);
MQTT_Topics.prototype.constructor = MQTT_Topics;

MQTT_Topics.prototype.setFormat = function (format) { this.format = format === undefined || format === null ? "" : String(format); };
MQTT_Topics.prototype.getFormat = function () { return this.format; };
MQTT_Topics.prototype.getTree = function () { return this.tree; };

// The item's path: its text, preceded by its ancestors' texts when it is a live node of the export tree.
MQTT_Topics.prototype.makeTopic = function (item) {
    var names = [String(item.text)];
    var p = typeof item.parentNode === "function" ? item.parentNode() : undefined;
    while (p) {
        names.unshift(String(p.text));
        p = typeof p.parentNode === "function" ? p.parentNode() : undefined;
    }
    return this.format.split("%COMPONENT%").join(names.join("."));
};

MQTT_Topics.prototype.setTree = function (tree) {
    this.tree = tree;
    var self = this;
    var walk = function (item) {
        if (!item || typeof item !== "object") return;
        var children = item.items;
        if (children && typeof children.length === "number" && children.length > 0) {
            for (var i = 0; i < children.length; i++) walk(children[i]);
        } else if (children === undefined || children === null || (Array.isArray(children) && children.length === 0)) {
            item.topic = self.makeTopic(item);
        }
    };
    var first = Array.isArray(tree) ? tree[0] : undefined;
    if (first && first.items) for (var i = 0; i < first.items.length; i++) walk(first.items[i]);
};

MQTT_Topics.prototype.toJSON = function () {
    return { format: this.format, tree: ModelCopy.deep(this.tree) };
};
