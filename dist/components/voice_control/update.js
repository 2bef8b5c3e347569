// Voice control: the identity, the device editor button (components/voice_control/VoiceControl.js).
function onInitComponent(data) {
    TypeKit.panelInit(data, "voice", "voice_control");
    if (typeof VoiceControl !== "undefined") VoiceControl.panel(data, "voice_control");
}
function onUpdateComponent(data) { TypeKit.panelUpdate(data, "voice", "voice_control"); }
function onUpdate_protocol(strProtocol, data) { return TypeKit.updateProtocol(strProtocol, data, "voice", "voice_control"); }
function onGuiChangeGateway(sender, gateway, data) { TypeKit.changeGateway(sender, gateway, data, "voice", "voice_control"); }
