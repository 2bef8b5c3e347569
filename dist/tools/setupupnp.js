// Tools > Scripts > Setup UPnP: the UPnP plugin's devices, each made a media controller on request.
var setupupnp = { opened: !!(window.DeviceSetup && DeviceSetup.instance && DeviceSetup.instance.upnpSetup()) };
