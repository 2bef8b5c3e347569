// HomeKit: the pairing code, its QR and the device editor (components/homekit/HomeKit.js).
function onInitComponent(data) {
    TypeKit.panelInit(data, "voice", "homekit");
    if (typeof HomeKit !== "undefined") HomeKit.panel(data);
}
function onUpdateComponent(data) { TypeKit.panelUpdate(data, "voice", "homekit"); }
function onUpdate_protocol(strProtocol, data) { return TypeKit.updateProtocol(strProtocol, data, "voice", "homekit"); }
function onGuiChangeGateway(sender, gateway, data) { TypeKit.changeGateway(sender, gateway, data, "voice", "homekit"); }
