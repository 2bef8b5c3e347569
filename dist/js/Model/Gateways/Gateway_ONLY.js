// Device keys of the components on "only" gateways, so that a bus import updates them instead of adding twins.
function Gateway_ONLY() {
    GatewayBase.call(this, "only");
}

Gateway_ONLY.prototype = Object.create(GatewayBase.prototype);
Gateway_ONLY.prototype.constructor = Gateway_ONLY;

Gateway_ONLY.makeKey = function (channelId, type, deviceId, mitId, commandId) {
    return [channelId, type, deviceId, mitId, commandId].map(function (v) {
        return v === undefined || v === null ? "" : String(v);
    }).join("|");
};

Gateway_ONLY.prototype.keyOfComponent = function (component) {
    return Gateway_ONLY.makeKey(component.getParamVal("only/channel-id"), component.getType(),
        component.getParamVal("only/device-id"), component.getParamVal("only/mit-id"),
        component.getParamVal("only/command-id"));
};

// A device description of the bus import: {channelId, type, deviceId, mitId (number), commandId}.
Gateway_ONLY.prototype.keyOfDevice = function (d) {
    var mit = typeof d.mitId === "number" ? "0x" + d.mitId.toString(16) : d.mitId;
    return Gateway_ONLY.makeKey(d.channelId, d.type, d.deviceId, mit, d.commandId);
};

// Registers the node when it is a component (not a group) on a gateway of protocol "only".
Gateway_ONLY.prototype.track = function (node) {
    var c = node && node.data;
    if (!(c instanceof Component)) return false;
    var gw = c.getParamVal("gateway");
    var onOnly = gw && gw.data && gw.data.getProtocol() === "only";
    if (!onOnly || c.getType() === "group") { this.unregister(node); return false; }
    this.register(this.keyOfComponent(c), node);
    return true;
};

Gateway_ONLY.prototype.findDevice = function (d) { return this.find(this.keyOfDevice(d)); };
