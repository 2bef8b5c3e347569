// Component of type "thermostat".
function ComponentThermostat(id, UId, UUID, appId) {
    Component.call(this, id, UId, UUID, appId);
}

ComponentThermostat.prototype = Object.create(Component.prototype);
ComponentThermostat.prototype.constructor = ComponentThermostat;
ComponentThermostat.TYPE = "thermostat";

ComponentThermostat.prototype.cleanUnusedParams = function () { return ComponentInfo.cleanUnusedParams(this); };

// `row`: a data type row, or its name (the text format rule of ComponentInfo).
ComponentThermostat.prototype.setTextFormat = function (row) {
    return ComponentInfo.setTextFormat(this, typeof row === "string" ? ComponentInfo.datatypeOf(row) : row);
};
