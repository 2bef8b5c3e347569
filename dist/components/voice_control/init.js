// Voice control: the described defaults; its identity is drawn when its panel first opens.
function onInitComponent(oComponent) { TypeKit.init(oComponent, "voice", "voice_control", defaultIcons); }
