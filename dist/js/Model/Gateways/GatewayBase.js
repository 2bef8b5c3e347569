// Registry of component nodes by a device key, kept for the gateways whose imports update components in place.
function GatewayBase(protocol) {
    this.protocol = protocol;
    this.m_oByKey = Object.create(null);
    this.m_aNodes = [];
    this.m_aKeys = [];
}

GatewayBase.prototype.register = function (key, node) {
    this.unregister(node);
    this.m_oByKey[key] = node;
    this.m_aNodes.push(node);
    this.m_aKeys.push(key);
};

GatewayBase.prototype.unregister = function (node) {
    var i = this.m_aNodes.indexOf(node);
    if (i < 0) return false;
    var key = this.m_aKeys[i];
    if (this.m_oByKey[key] === node) delete this.m_oByKey[key];
    this.m_aNodes.splice(i, 1);
    this.m_aKeys.splice(i, 1);
    return true;
};

GatewayBase.prototype.find = function (key) { return this.m_oByKey[key]; };

GatewayBase.prototype.reset = function () {
    this.m_oByKey = Object.create(null);
    this.m_aNodes = [];
    this.m_aKeys = [];
};
