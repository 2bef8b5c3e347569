// The Philips Hue wizard: searches the bridge through the Hue plugin and makes a chosen light, remote
// or sensor with its linking component.
var setuphue = { opened: !!(window.DeviceSetup && DeviceSetup.instance && DeviceSetup.instance.hueSetup()) };
