// One element of a user's interface tree: a menu, a page holder or a component shown in it.
// Parameters live in `m_oParameters`; the maps (pages of a map-style primary menu) hang from
// `m_oMapTree` in order.
function UIComponent(id, UId, level, options) {
    options = options || {};
    this.id = id;
    this.UId = UId;
    this.parentUId = undefined;
    this.UILevel = level;
    this.referenceUId = undefined;
    this.m_refComponent = undefined;
    this.m_strType = undefined;
    this.m_oMapTree = new Node({ name: "Maps root" });
    this.m_oMapIdAssign = new ZelIdAssign(String(id) + "_map_");
    this.m_refSelMap = undefined;
    this.interfacesUIIconsEdited = undefined;
    this.scaleFactorsEdited = false;
    var given = function (v) { return v !== undefined && v !== null && v !== ""; };
    this.m_oParameters = {};
    this.m_oParameters.icon = Icon.create({}, UIComponent.defaultIconSet());
    this.m_oParameters.hidden = false;
    this.m_oParameters.name = "";
    this.m_oParameters.userlevel = "";
    this.m_oParameters.accesspassword = "";
    this.m_oParameters.guiUUID = given(options.guiUUID) ? options.guiUUID : UIComponent.generateUUID();
    this.m_oParameters.scaleFactorsEdited = false;
    this.m_oParameters.hideIconComponent = "never";
    this.m_oParameters.hideIconComponentValue = "1";
    this.m_oParameters.disableIconComponent = "never";
    this.m_oParameters.disableIconComponentValue = "1";
    this.m_oParameters.blinkIconComponent = "never";
    this.m_oParameters.blinkIconComponentValue = "1";
    this.m_oParameters.nameChanged = undefined;
    this.m_oParameters.pemuWidgetId = given(options.pemuWidgetId) ? options.pemuWidgetId : ZelIds.ulid();
}

UIComponent.LEVELS = ["level-11", "level-12", "level-13", "level-14"];

// The parameters of the skin's first icon set, when a model is up.
UIComponent.defaultIconSet = function () {
    var m = typeof model !== "undefined" && model ? model.instance : undefined;
    var set = m && m.ResourcesManager ? m.ResourcesManager.getIconSets()[0] : undefined;
    return set ? set.params : undefined;
};

// xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx
UIComponent.generateUUID = function () { return ZelIds.uuid4(); };

UIComponent.prototype.addParamVal = function (key, value) {
    if (!ModelCopy.isSafeKey(key)) return 1;
    if (Object.prototype.hasOwnProperty.call(this.m_oParameters, key) && this.m_oParameters[key] !== undefined) {
        console.log("Parameter " + key + " already exist");
        return 1;
    }
    this.m_oParameters[key] = value;
    return 0;
};

UIComponent.prototype.setParamVal = function (key, value) {
    if (!ModelCopy.isSafeKey(key)) return 1;
    this.m_oParameters[key] = value;
    return 0;
};

UIComponent.prototype.getParamVal = function (key) {
    return Object.prototype.hasOwnProperty.call(this.m_oParameters, key) ? this.m_oParameters[key] : undefined;
};

UIComponent.prototype.removeParam = function (key) { delete this.m_oParameters[key]; };
UIComponent.prototype.getParameters = function () { return this.m_oParameters; };

UIComponent.prototype.setReference = function (node) {
    this.m_refComponent = node;
    this.referenceUId = node && node.data ? node.data.UId : undefined;
};
UIComponent.prototype.getReference = function () { return this.m_refComponent; };

// ---- maps ----

UIComponent.prototype.addMap = function () {
    var node = new Node(new ZelMap(this.m_oMapIdAssign.getId()));
    this.m_oMapTree.addChild(node);
    return node;
};

UIComponent.prototype.removeMap = function (node) {
    if (!(node instanceof Node)) {
        console.log("Specify an oNode to remove map");
        return 1;
    }
    if (this.m_oMapTree.removeChild(node) !== 0) {
        console.log("oMap is not a Map of this component");
        return 3;
    }
    if (this.m_refSelMap === node) this.m_refSelMap = undefined;
    return 0;
};

UIComponent.prototype.setSelectMap = function (node) {
    if (!(node instanceof Node) || this.m_oMapTree.children.indexOf(node) < 0) {
        console.log("oMap is not a Map of this component");
        return;
    }
    this.m_refSelMap = node;
    return node;
};

UIComponent.prototype.getSelectMap = function () { return this.m_refSelMap; };
UIComponent.prototype.deselectMap = function () { var n = this.m_refSelMap; this.m_refSelMap = undefined; return n; };
UIComponent.prototype.getMaps = function () { return this.m_oMapTree.children; };

// The entry of the serialised interface; a parameter of the same name overwrites the field.
UIComponent.prototype.encodeJSON = function () {
    var out = {
        UId: this.UId,
        parentUid: this.parentUId,
        UILevel: this.UILevel,
        guiUUID: this.m_oParameters.guiUUID,
        referenceUId: this.referenceUId,
        scaleFactorsEdited: this.scaleFactorsEdited,
        nameChanged: this.m_oParameters.nameChanged,
        pemuWidgetId: this.m_oParameters.pemuWidgetId,
        maps: this.getMaps().map(function (n) { return n.data.encodeJSON(); })
    };
    var p = this.m_oParameters;
    Object.keys(p).forEach(function (k) { if (ModelCopy.isSafeKey(k)) out[k] = ModelCopy.deep(p[k]); });
    return out;
};

UIComponent.prototype.toString = function () {
    var text = "UIComponent - User Interface ID: " + this.UId + "; name: " + this.m_oParameters.name + "; type: " + this.m_strType;
    if (this.m_refComponent && this.m_refComponent.data) text += "; linked with: " + String(this.m_refComponent.data);
    return text;
};
