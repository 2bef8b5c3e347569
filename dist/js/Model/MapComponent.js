// A widget placed on a map: shows one project component at a position on the page.
function MapComponent(id) {
    this.id = id;
    this.name = undefined;
    this.titles = undefined;
    this.hidden = false;
    this.scaleFactor = 1;
    this.scaleFactorWidth = 1;
    this.scaleFactorHeight = 1;
    this.scaleFactorsEdited = false;
    this.firstTimeCreation = true;
    this.bold = false;
    this.icons = [];
    this.iconChanged = false;
    this.uiReadOnly = false;
    this.hideIconComponent = "never";
    this.hideIconComponentValue = "1";
    this.disableIconComponent = "never";
    this.disableIconComponentValue = "1";
    this.blinkIconComponent = "never";
    this.blinkIconComponentValue = "1";
    this.interfacesUIIconsEdited = undefined;
    this.nameChanged = undefined;
    this.uiDisableCircle = false;
    this.colorIconBackground = true;
    this.viewmode = 0;
    this.viewmode2 = 0;
    this.viewmode3 = 0;
    this.viewmode4 = 0;
    this.viewmode5 = 0;
    this.detailViewmode = 0;
    this.textalign = 0;
    this.position = { x: 0, y: 0 };
    this.textFormat = "";
    this.pemuWidgetId = ZelIds.ulid();
    // not enumerable: kept out of copies and of the saved entry
    Object.defineProperty(this, "m_refComponent", { value: undefined, writable: true, enumerable: false });
    Object.defineProperty(this, "m_refMap", { value: undefined, writable: true, enumerable: false });
}

MapComponent.prototype.setReference = function (node) { this.m_refComponent = node; };
MapComponent.prototype.getReference = function () { return this.m_refComponent; };
MapComponent.prototype.setReferenceMap = function (node) { this.m_refMap = node; };
MapComponent.prototype.getReferenceMap = function () { return this.m_refMap; };

MapComponent.prototype.setParamVal = function (key, value) {
    if (!ModelCopy.isSafeKey(key) || key === "id") return 1;
    if (key === "reference") {
        // a component node, or the UId of one in the page's model
        var m = typeof model !== "undefined" && model ? model.instance : undefined;
        var node = value instanceof Node ? value : (m && typeof m.getComponentByUid === "function" ? m.getComponentByUid(value) : undefined);
        if (!node || !(node.data instanceof Component) || node === this.m_refComponent) return 0;
        var self = this;
        var links = function (n) { var l = n && n.data ? n.data.getParamVal("interfacesLinkedUIComponents") : undefined; return Array.isArray(l) ? l : []; };
        var old = this.m_refComponent;
        var mine = links(old).filter(function (n) { return n && n.data === self; })[0];
        if (old && old.data) old.data.setParamVal("interfacesLinkedUIComponents", links(old).filter(function (n) { return n && n.data !== self; }));
        if (mine) node.data.setParamVal("interfacesLinkedUIComponents", links(node).concat([mine]));
        this.setReference(node);
        return 0;
    }
    this[key] = value;
    return 0;
};

MapComponent.prototype.getParamVal = function (key) {
    return ModelCopy.isSafeKey(key) && Object.prototype.hasOwnProperty.call(this, key) ? this[key] : undefined;
};

MapComponent.prototype.encodeJSON = function () {
    var ref = this.m_refComponent && this.m_refComponent.data ? this.m_refComponent.data : undefined;
    var num = function (v) { return v === null || v === undefined ? 0 : v; };
    var pos = this.position && typeof this.position === "object" ? this.position : {};
    var icons = this.iconChanged === false && ref && typeof ref.getParamVal === "function" ? ref.getParamVal("icons") : this.icons;
    return {
        name: this.name,
        titles: ModelCopy.deep(this.titles),
        hidden: this.hidden === undefined ? false : this.hidden,
        scaleFactor: this.scaleFactor,
        scaleFactorWidth: this.scaleFactorWidth,
        scaleFactorHeight: this.scaleFactorHeight,
        scaleFactorsEdited: this.scaleFactorsEdited,
        nameChanged: this.nameChanged,
        bold: this.bold === undefined ? false : this.bold,
        viewmode: this.viewmode,
        viewmode2: this.viewmode2,
        viewmode3: this.viewmode3,
        viewmode4: this.viewmode4,
        viewmode5: this.viewmode5,
        detailViewmode: this.detailViewmode,
        icons: ModelCopy.deep(icons === undefined ? [] : icons),
        iconChanged: this.iconChanged === undefined ? true : this.iconChanged,
        textalign: this.textalign === undefined ? 0 : this.textalign,
        position: { x: num(pos.x), y: num(pos.y) },
        reference: ref ? ref.UId : undefined,
        uiReadOnly: this.uiReadOnly,
        hideIconComponent: this.hideIconComponent,
        hideIconComponentValue: this.hideIconComponentValue,
        disableIconComponent: this.disableIconComponent,
        disableIconComponentValue: this.disableIconComponentValue,
        blinkIconComponent: this.blinkIconComponent,
        blinkIconComponentValue: this.blinkIconComponentValue,
        uiDisableCircle: this.uiDisableCircle,
        colorIconBackground: this.colorIconBackground,
        firstTimeCreation: this.firstTimeCreation,
        textFormat: this.textFormat,
        pemuWidgetId: this.pemuWidgetId
    };
};

MapComponent.prototype.toString = function () { return "MapComponent - id: " + this.id + "; name: " + this.name; };
