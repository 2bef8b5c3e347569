// IFTTT: the described defaults; its identity is drawn when its panel first opens.
function onInitComponent(oComponent) { TypeKit.init(oComponent, "voice", "ifttt", defaultIcons); }
