// Component of type "combo": a value chosen from its list `values` ({value, description} entries).
function ComponentDropDown(id, UId, UUID, appId) {
    Component.call(this, id, UId, UUID, appId);
}

ComponentDropDown.prototype = Object.create(Component.prototype);
ComponentDropDown.prototype.constructor = ComponentDropDown;
ComponentDropDown.TYPE = "combo";

// Rebuilds the descriptor's descriptions from the list `values` (value and description as text).
ComponentDropDown.prototype.rebuildDescriptions = function () {
    var values = this.getParamVal("values");
    var list = [];
    if (Array.isArray(values)) {
        for (var i = 0; i < values.length; i++) {
            var v = values[i] || {};
            list.push({ value: String(v.value), description: v.description === undefined ? "" : String(v.description) });
        }
    }
    this.m_oDescriptor.setArrayDescriptions(list);
};

// The icons take the statuses "0", "1", "2" ... by position.
ComponentDropDown.prototype.renumberIconStatuses = function () {
    var icons = this.getParamVal("icons");
    if (!Array.isArray(icons)) return;
    for (var i = 0; i < icons.length; i++) if (icons[i] && typeof icons[i] === "object") icons[i].status = String(i);
};

ComponentDropDown.prototype.update = function (key, value) {
    if (key !== "values") return;
    if (value !== undefined) this.addParamVal("values", value);
    this.rebuildDescriptions();
};

ComponentDropDown.prototype.cleanUnusedParams = function () { return ComponentInfo.cleanUnusedParams(this); };
