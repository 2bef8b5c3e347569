// A page of a map-style primary menu: a background and freely placed map components, back to front.
function ZelMap(id) {
    this.id = id;
    this.name = undefined;
    this.titles = undefined;
    this.background = "";
    this.backgroundPosition = { x: 0, y: 0 };
    this.backgroundSize = { h: 0, w: 0 };
    this.imageVisible = true;
    this.color = { R: 0, G: 0, B: 0 };
    this.trasparent = true;
    this.gesturable = true;
    this.depthLevel = "max";
    this.icon = Icon.create({ position: { x: -600, y: -1428 } }, UIComponent.defaultIconSet());
    this.components = [];
    this.defaulttab = false;
    this.accesspassword = "";
    this.userlevel = "";
    this.pemuWidgetId = ZelIds.ulid();
    this.m_oMapComponentIdAssign = new ZelIdAssign(String(id) + "_mapcomponent_");
}

ZelMap.FIELDS = ["name", "titles", "background", "color", "trasparent", "imageVisible", "gesturable", "depthLevel",
    "icon", "defaulttab", "accesspassword", "userlevel", "pemuWidgetId"];

ZelMap.prototype.setParamVal = function (key, value) {
    if (!ModelCopy.isSafeKey(key) || key === "components" || key === "id") return 1;
    this[key] = value;
    return 0;
};

ZelMap.prototype.getParamVal = function (key) {
    return ModelCopy.isSafeKey(key) && Object.prototype.hasOwnProperty.call(this, key) ? this[key] : undefined;
};

// Places the component's node on the page (in front); answers the map component's node.
ZelMap.prototype.addMapComponent = function (componentNode, mapNode) {
    var mc = new MapComponent(this.m_oMapComponentIdAssign.getId());
    mc.setReference(componentNode);
    if (mapNode) mc.setReferenceMap(mapNode);
    var node = new Node(mc);
    this.components.push(node);
    return node;
};

ZelMap.prototype.removeMapComponent = function (node) {
    var i = this.components.indexOf(node);
    if (i < 0) {
        console.log("oNode is not contained in this Map");
        return 3;
    }
    this.components.splice(i, 1);
    return true;
};

ZelMap.prototype.getComponents = function () { return this.components; };

ZelMap.prototype.encodeJSON = function () {
    var self = this;
    var out = {};
    ZelMap.FIELDS.forEach(function (k) { out[k] = ModelCopy.deep(self[k]); });
    out.components = this.components.map(function (n) { return n.data.encodeJSON(); });
    return out;
};

ZelMap.prototype.toString = function () { return "ZelMap - id: " + this.id + "; name: " + this.name; };
