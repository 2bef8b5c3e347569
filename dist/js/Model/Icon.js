// Icon records (sheet cells or single Pemu icons). Records are plain objects so that they
// copy and serialise like any other parameter value; `new Icon(fields, set)` answers one.
function Icon(fields, setParams) {
    return Icon.create(fields, setParams);
}

Icon.ANIMATED = /\.(gif|apng|webp)$/i;

// A record with the sizes and set of `setParams` (the skin's first set), given fields copied over.
Icon.create = function (fields, setParams) {
    var p = setParams || {};
    var w = Number(p.iconsWidth) || 100;
    var h = Number(p.iconsHeight) || (p.iconsWidth ? w : 102);
    var sw = Number(p.imgWidth) || 2048;
    var sh = Number(p.imgHeight) || sw;
    var rec = {
        iconsPanId: p.id !== undefined ? p.id : "",
        srcId: p.id !== undefined ? p.id : "",
        position: { x: 0, y: 0 },
        color: { R: 255, G: 255, B: 255 },
        size: { h: h, w: w },
        setSize: { h: sh, w: sw },
        scaleFactor: 1,
        enableColors: false,
        transparent: false
    };
    return ModelCopy.merge(rec, fields || {});
};

// One icon (status 0) of a set at column x, row y; a Pemu icon id or an animated image is a single icon.
Icon.fromSet = function (setParams, x, y, color) {
    var rec;
    var single = typeof setParams === "string" || Icon.ANIMATED.test(String((setParams || {}).name || ""));
    if (single) {
        var id = typeof setParams === "string" ? setParams : setParams.id;
        rec = {
            iconsPanId: id, srcId: id, position: { x: 0, y: 0 },
            size: { h: 100, w: 100 }, setSize: { h: 100, w: 100 }, scaleFactor: 0.5
        };
    } else {
        var p = setParams || {};
        var w = Number(p.iconsWidth), h = Number(p.iconsHeight) || w;
        rec = {
            iconsPanId: p.id, srcId: p.id,
            position: { x: -x * w, y: -y * h },
            size: { h: h, w: w },
            setSize: { h: Number(p.imgHeight) || Number(p.imgWidth), w: Number(p.imgWidth) },
            scaleFactor: 1
        };
    }
    rec.status = 0;
    rec.enableColors = color !== undefined && color !== null;
    rec.color = rec.enableColors ? ModelCopy.deep(color) : { R: 255, G: 255, B: 255 };
    return rec;
};
