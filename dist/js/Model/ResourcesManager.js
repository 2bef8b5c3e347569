// The model's ordered list of resources: icon sets (sheets cut into equal cells) and Pemu icons.
function ResourcesManager() {
    this.m_aSprites = [];
    this.m_iCounter = 0;
}

ResourcesManager.TYPE_ICONS = "pan/icons";

ResourcesManager.prototype.reset = function () {
    this.m_aSprites = [];
    this.m_iCounter = 0;
};

ResourcesManager.prototype.normaliseId = function (id) {
    return (id === "0" || id === "1" || id === 0 || id === 1) ? "app/resource/" + id : id;
};

ResourcesManager.prototype.computePositions = function (spriteId, p) {
    var iw = Number(p.iconsWidth), ih = Number(p.iconsHeight);
    var cols = Math.ceil(Number(p.imgWidth) / iw), rows = Math.ceil(Number(p.imgHeight) / ih);
    var count = Math.ceil((Number(p.imgWidth) / iw) * (Number(p.imgHeight) / ih));
    var out = [];
    if (!(iw > 0) || !(ih > 0) || !isFinite(count)) return out;
    if (!(cols > 0)) cols = 1;
    for (var i = 0; i < count && i < rows * cols; i++) {
        var col = i % cols, row = Math.floor(i / cols);
        out.push({ index: i, "class": spriteId, x: -col * iw, y: -row * ih });
    }
    return out;
};

ResourcesManager.prototype.addSprite = function (params) {
    if (!params || params.name === undefined) throw new Error("Expect name");
    if (params.src === undefined) throw new Error("Expect source");
    if (params.iconsHeight === undefined) throw new Error("Expect icons height");
    if (params.iconsWidth === undefined) throw new Error("Expect icons width");
    if (params.id === undefined) throw new Error("Expected icon Map ID");
    var p = ModelCopy.deep(params);
    var id = p.type === ResourcesManager.TYPE_ICONS ? String(p.id) : "app/resource/" + (this.m_iCounter++);
    p._positions = this.computePositions(id, p);
    var sprite = { id: id, params: p };
    for (var i = 0; i < this.m_aSprites.length; i++) {
        if (this.m_aSprites[i].id === id) {
            this.m_aSprites[i] = sprite;
            return sprite;
        }
    }
    this.m_aSprites.push(sprite);
    return sprite;
};

// src: the drawing's address under the page (the id when not given), so that the icon can be drawn.
ResourcesManager.prototype.addPemuSprite = function (iconId, src) {
    var sprite = {
        id: iconId,
        params: {
            id: iconId, name: iconId, src: src || iconId, iconsWidth: 50, iconsHeight: 50, imgWidth: 50, imgHeight: 50,
            _positions: [{ index: 0, "class": iconId, x: 0, y: 0 }]
        }
    };
    for (var i = 0; i < this.m_aSprites.length; i++) {
        if (this.m_aSprites[i].id === iconId) { this.m_aSprites[i] = sprite; return sprite; }
    }
    this.m_aSprites.push(sprite);
    return sprite;
};

ResourcesManager.prototype.removeSprite = function (id) {
    id = this.normaliseId(id);
    for (var i = 0; i < this.m_aSprites.length; i++) {
        if (this.m_aSprites[i].id === id) return this.m_aSprites.splice(i, 1)[0];
    }
    return false;
};

ResourcesManager.prototype.getSpriteById = function (id) {
    id = this.normaliseId(id);
    for (var i = 0; i < this.m_aSprites.length; i++) if (this.m_aSprites[i].id === id) return this.m_aSprites[i];
    return false;
};

ResourcesManager.prototype.getSpriteByParamId = function (id) {
    id = this.normaliseId(id);
    for (var i = 0; i < this.m_aSprites.length; i++) if (this.m_aSprites[i].params.id === id) return this.m_aSprites[i];
    return false;
};

ResourcesManager.prototype.getSpritesByType = function (type) {
    var out = this.m_aSprites.filter(function (s) { return s.params.type === type; });
    return out.length ? out : false;
};

ResourcesManager.prototype.getSprites = function () { return this.m_aSprites; };

// The icon sets, in order.
ResourcesManager.prototype.getIconSets = function () {
    return this.m_aSprites.filter(function (s) { return s.params.type === ResourcesManager.TYPE_ICONS; });
};
