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
        var node = value instanceof Node ? value : (m ? m.getComponentByUid(value) : undefined);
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
    var icons = this.iconChanged === false && ref ? ref.getParamVal("icons") : this.icons;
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

// View modes of a widget (`viewmode`): code -> name. A component offers a subset in its
// `viewmodelist`; detail view modes (`detailViewmode`) have a table of their own.
MapComponent.VIEW_MODES = { 0: "Classic", 1: "Modal", 2: "Only Text", 3: "Hidden", 4: "Keep Open", 5: "Classic with Text",
    6: "Center", 7: "Trigger Mode", 10: "Only Image" };
MapComponent.DETAIL_VIEW_MODES = { 0: "Modal", 1: "Popup", 3: "Hidden" };

// The codes as a `viewmodelist` of {id, label}; names overrides the table's names by code.
MapComponent.viewModeList = function (codes, names) {
    return (Array.isArray(codes) ? codes : []).map(function (n) {
        var label = names && names[n] !== undefined ? names[n] : MapComponent.VIEW_MODES[n];
        return { id: n, label: label !== undefined ? label : "Mode " + n };
    });
};

// A `viewmodelist` as [{id, label}] whatever form it was stored in: {id, label} entries (the types'),
// {code: name} entries (element data), or bare codes. Entries without a whole code are left out.
MapComponent.viewModes = function (list) {
    var out = [];
    var code = function (v) {
        var n = typeof v === "number" ? v : (typeof v === "string" && /^\s*-?\d+\s*$/.test(v) ? Number(v) : NaN);
        return Number.isInteger(n) ? n : undefined;
    };
    var push = function (id, label) {
        if (id === undefined) return;
        if (label === undefined || label === null || label === "") label = MapComponent.VIEW_MODES[id] !== undefined ? MapComponent.VIEW_MODES[id] : "Mode " + id;
        out.push({ id: id, label: String(label) });
    };
    (Array.isArray(list) ? list : []).forEach(function (e) {
        if (e === null || e === undefined) return;
        if (typeof e !== "object") { push(code(e)); return; }
        if (Object.prototype.hasOwnProperty.call(e, "id")) { push(code(e.id), e.label); return; }
        Object.keys(e).forEach(function (k) { push(code(k), e[k]); });
    });
    return out;
};

// Whether a `viewmodelist` offers a code (an empty or missing list offers every code).
MapComponent.offersViewMode = function (list, mode) {
    var modes = MapComponent.viewModes(list);
    var n = Number(mode) || 0;
    return !modes.length || modes.some(function (m) { return m.id === n; });
};
