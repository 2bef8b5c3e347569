// Project-wide status values of the page: the colour palette offered by the colour pickers.
function AppStatus() {
    this.colorPresets = [
        ["rgb(255, 255, 255)", "rgb(0, 0, 0)"],
        ["rgb(255, 0, 0)", "rgb(255, 128, 0)"],
        ["rgb(255, 255, 0)", "rgb(0, 128, 0)"],
        ["rgb(0, 0, 255)", "rgb(75, 0, 130)"],
        ["rgb(148, 0, 211)", "rgb(211, 0, 49)"]
    ];
}
