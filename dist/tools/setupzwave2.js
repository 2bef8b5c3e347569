// Tools > Scripts > Setup ZWave network: the rows that include, exclude and reset through the
// Z-Wave manager of the logic service, with its log.
var setupzwave2 = { opened: !!(window.DeviceSetup && DeviceSetup.instance && DeviceSetup.instance.zwaveNetwork()) };
