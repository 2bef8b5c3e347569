// The text of a user's app QR code: version, type, project and user joined by "|", followed by a
// five-digit checksum of that text (Fletcher's sums modulo 255).
var PemuQr = (function () {
    var SEPARATOR = "|";
    var CHECKSUM_LENGTH = 5;

    function checksum(text) {
        var sum1 = 0, sum2 = 0;
        text = String(text);
        for (var i = 0; i < text.length; i++) {
            sum1 = (sum1 + text.charCodeAt(i)) % 255;
            sum2 = (sum2 + sum1) % 255;
        }
        var out = String(sum2 * 256 + sum1);
        while (out.length < CHECKSUM_LENGTH) out = "0" + out;
        return out;
    }

    // "" when a part is missing or would break the split: such a code could never be read back.
    function generate(version, type, project, user) {
        var parts = [version, type, project, user];
        for (var i = 0; i < parts.length; i++) {
            if (parts[i] === undefined || parts[i] === null || String(parts[i]).indexOf(SEPARATOR) >= 0) return "";
        }
        var text = parts.map(String).join(SEPARATOR);
        return text + checksum(text);
    }

    function isValid(text) {
        if (typeof text !== "string" || text.length <= CHECKSUM_LENGTH) return false;
        if (text.split(SEPARATOR).length !== 4) return false;
        var body = text.slice(0, -CHECKSUM_LENGTH);
        return text.slice(-CHECKSUM_LENGTH) === checksum(body);
    }

    function getData(text) {
        var parts = String(text).slice(0, -CHECKSUM_LENGTH).split(SEPARATOR);
        return { version: parts[0], type: parts[1], project: parts[2], user: parts[3] };
    }

    return { generate: generate, isValid: isValid, getData: getData, checksum: checksum };
})();
