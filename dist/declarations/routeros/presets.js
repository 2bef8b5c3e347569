// Preset commands that a scenario on a router gateway can send: label and the API sentence.
var presets = [
    { label: "Reboot", command: "/system/reboot" },
    { label: "Enable interface", command: "/interface/enable", args: ["numbers"] },
    { label: "Disable interface", command: "/interface/disable", args: ["numbers"] },
    { label: "Enable firewall rule", command: "/ip/firewall/filter/enable", args: ["numbers"] },
    { label: "Disable firewall rule", command: "/ip/firewall/filter/disable", args: ["numbers"] },
    { label: "Enable wireless", command: "/interface/wireless/enable", args: ["numbers"] },
    { label: "Disable wireless", command: "/interface/wireless/disable", args: ["numbers"] },
    { label: "Run script", command: "/system/script/run", args: ["number"] }
];
