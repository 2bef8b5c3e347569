// Value description of a component used by scenario composition.
function ComponentDescriptor() {
    this.m_bEditable = false;
    this.m_bActionEditable = true;
    this.m_bValueEditable = true;
    this.m_nValue = 0;
    this.m_iAction = 0;
    this.m_nMin = 0;
    this.m_nMax = 0;
    this.m_iType = 0;
    this.m_iDuration = undefined;
    this.m_ADescriptions = [];
}

ComponentDescriptor.TYPE_INTEGER = 0;
ComponentDescriptor.TYPE_DECIMAL = 1;

ComponentDescriptor.prototype.setValueDescription = function (type, min, max, value) {
    this.m_iType = type;
    this.m_nMin = min;
    this.m_nMax = max;
    this.m_nValue = value;
};

ComponentDescriptor.prototype.addDescription = function (value, text) {
    this.m_ADescriptions.push({ value: value, description: text });
};

ComponentDescriptor.prototype.removeDescriptionByVal = function (value) {
    this.m_ADescriptions = this.m_ADescriptions.filter(function (d) { return d.value !== value; });
};

ComponentDescriptor.prototype.getIndexByVal = function (value) {
    for (var i = 0; i < this.m_ADescriptions.length; i++) if (this.m_ADescriptions[i].value === value) return i;
    return -1;
};

ComponentDescriptor.prototype.getDescriptionByValue = function (value) {
    var i = this.getIndexByVal(value);
    return i < 0 ? "" : this.m_ADescriptions[i].description;
};

ComponentDescriptor.prototype.getDescriptionByIndex = function (i) {
    var d = this.m_ADescriptions[i];
    return d === undefined ? undefined : d.description;
};

ComponentDescriptor.prototype.getArrayDescriptions = function () { return this.m_ADescriptions; };

ComponentDescriptor.prototype.setArrayDescriptions = function (list) {
    this.m_ADescriptions = Array.isArray(list) ? list : [];
    if (this.m_iAction >= this.m_ADescriptions.length) this.m_iAction = 0;
};

ComponentDescriptor.prototype.resetDescriptions = function () { this.m_ADescriptions = []; };

ComponentDescriptor.prototype.getDescriptions = function () {
    var out = {};
    for (var i = 0; i < this.m_ADescriptions.length; i++) {
        var key = String(this.m_ADescriptions[i].value);
        if (!ModelCopy.isSafeKey(key)) continue;
        out[key] = this.m_ADescriptions[i].description;
    }
    return out;
};

ComponentDescriptor.prototype.setEditable = function (b) { this.m_bEditable = b; };
ComponentDescriptor.prototype.isEditable = function () { return this.m_bEditable; };
ComponentDescriptor.prototype.setActionEditable = function (b) { this.m_bActionEditable = b; };
ComponentDescriptor.prototype.isActionEditable = function () { return this.m_bActionEditable; };
ComponentDescriptor.prototype.setValueEditable = function (b) { this.m_bValueEditable = b; };
ComponentDescriptor.prototype.isValueEditable = function () { return this.m_bValueEditable; };
ComponentDescriptor.prototype.setDefaultAction = function (i) { this.m_iAction = i; };
ComponentDescriptor.prototype.getDefaultAction = function () { return this.m_iAction; };
ComponentDescriptor.prototype.setDefaultValue = function (v) { this.m_nValue = v; };
ComponentDescriptor.prototype.getDefaultValue = function () { return this.m_nValue; };
ComponentDescriptor.prototype.setMin = function (v) { this.m_nMin = v; };
ComponentDescriptor.prototype.getMin = function () { return this.m_nMin; };
ComponentDescriptor.prototype.setMax = function (v) { this.m_nMax = v; };
ComponentDescriptor.prototype.getMax = function () { return this.m_nMax; };
ComponentDescriptor.prototype.setType = function (t) { this.m_iType = t; };
ComponentDescriptor.prototype.getType = function () { return this.m_iType; };
ComponentDescriptor.prototype.setDuration = function (d) { this.m_iDuration = d; };
ComponentDescriptor.prototype.getDuration = function () { return this.m_iDuration; };

ComponentDescriptor.prototype.encodeJSON = function () {
    return {
        editable: this.m_bEditable,
        value: this.m_nValue,
        action: this.m_iAction,
        min: this.m_nMin,
        max: this.m_nMax,
        type: this.m_iType,
        duration: this.m_iDuration,
        descriptions: this.getDescriptions()
    };
};

// Takes over a stored `descriptor`: its values, then its descriptions after those already defined.
ComponentDescriptor.prototype.decodeJSON = function (rec) {
    if (!rec || typeof rec !== "object") return;
    if (rec.editable !== undefined) this.m_bEditable = rec.editable;
    if (rec.value !== undefined) this.m_nValue = rec.value;
    if (rec.action !== undefined) this.m_iAction = rec.action;
    if (rec.min !== undefined) this.m_nMin = rec.min;
    if (rec.max !== undefined) this.m_nMax = rec.max;
    if (rec.type !== undefined) this.m_iType = rec.type;
    if (rec.duration !== undefined) this.m_iDuration = rec.duration;
    var d = rec.descriptions;
    if (d && typeof d === "object" && !Array.isArray(d)) {
        var keys = Object.keys(d);
        for (var i = 0; i < keys.length; i++) {
            if (!ModelCopy.isSafeKey(keys[i])) continue;
            this.addDescription(keys[i], d[keys[i]]);
        }
    }
};
