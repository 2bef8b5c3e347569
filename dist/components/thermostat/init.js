// Setpoint: the described defaults, and an app-UI record whose suffix and decimals come from the panel
// for a custom data type, else from the component's text format or the data type's own.
function onInitComponent(oComponent) {
    TypeKit.init(oComponent, "homeautomation", "thermostat", defaultIcons);
    oComponent.toPemu = function () { return setpointRecord(this); };
}

function setpointRecord(c) {
    var rec = TypeKit.pemuRecord(c, "homeautomation", "thermostat");
    var num = function (v, dflt) { var n = Number(v); return v === undefined || v === "" || !isFinite(n) ? dflt : n; };
    var datatype = c.getParamVal("gui/datatype");
    var suffix = c.getParamVal("gui/suffix"), decimals = c.getParamVal("gui/decimals");
    if (datatype !== "Custom" && datatype !== "" && datatype !== undefined) {
        var tf = c.getParamVal("textFormat");
        var f = tf && Array.isArray(tf.format) && tf.format.length ? tf.format[0] : TypeKit.datatypeFormat(datatype);
        suffix = f ? f.suffix : "";
        decimals = f ? f.decimals : 0;
    }
    rec.config = {
        min: num(c.getParamVal("min"), 5), max: num(c.getParamVal("max"), 30), offset: num(c.getParamVal("offset"), 0),
        step: num(c.getParamVal("step"), 0.5), decimals: num(decimals, 0), suffix: suffix === undefined ? "" : String(suffix)
    };
    return rec;
}
