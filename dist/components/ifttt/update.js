// IFTTT: the identity, the device editor button (components/voice_control/VoiceControl.js).
function onInitComponent(data) {
    TypeKit.panelInit(data, "voice", "ifttt");
    if (typeof VoiceControl !== "undefined") VoiceControl.panel(data, "ifttt");
}
function onUpdateComponent(data) { TypeKit.panelUpdate(data, "voice", "ifttt"); }
function onUpdate_protocol(strProtocol, data) { return TypeKit.updateProtocol(strProtocol, data, "voice", "ifttt"); }
function onGuiChangeGateway(sender, gateway, data) { TypeKit.changeGateway(sender, gateway, data, "voice", "ifttt"); }
