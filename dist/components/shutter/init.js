// Shutter: the described defaults, and an app-UI record whose controls follow the references that
// name existing components.
function onInitComponent(oComponent) {
    TypeKit.init(oComponent, "homeautomation", "shutter", defaultIcons);
    oComponent.toPemu = function (uiToPemu) { return shutterRecord(this, uiToPemu); };
}

var KNX_LIKE = ["knx", "knx2", "knx-template"];

function shutterRecord(c, uiToPemu) {
    var rec = TypeKit.pemuRecord(c, "homeautomation", "shutter");
    var gw = c.getParamVal("gateway");
    var protocol = gw && gw.data ? gw.data.getProtocol() : undefined;
    var hidden = c.getParamVal("pemu/hidePemuShutterControls");
    hidden = hidden === true || hidden === "true";
    var position = TypeKit.referenced(c, KNX_LIKE.indexOf(protocol) >= 0 ? "knx/sliding_percentage" : "ghost/percentage");
    var slat = TypeKit.referenced(c, "ghost/venetianangle");
    var configOf = function (n) {
        var r = n && typeof n.data.toPemu === "function" ? n.data.toPemu(uiToPemu) : undefined;
        return r && r.config ? r.config : {};
    };
    var working = c.getParamVal("working-time");
    var alignment = c.getParamVal("pemu/alignment");
    rec.config = {
        workingTime: working === undefined || working === "" ? 20000 : Number(working),
        alignment: alignment ? alignment : "vertical",
        hasPositionSlider: !hidden && !!position
    };
    if (!hidden && position) rec.config.positionConfig = configOf(position);
    rec.config.hasPositionButtons = !hidden;
    rec.config.hasSlatSlider = !!slat;
    rec.config.hasAutomaticMode = !!TypeKit.referenced(c, "ghost/automatic_mode");
    if (slat) rec.config.slatConfig = configOf(slat);
    rec.config.hasSlatButtons = !!(TypeKit.referenced(c, "ghost/venetianopen") || TypeKit.referenced(c, "ghost/venetianclose"));
    return rec;
}
