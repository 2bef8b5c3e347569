// SkinLoader: reads the program's edition, the skin named by info/info.json, into the project model once
// at start (the skin is one of the program's own files, so it serves every project). The skin gives the
// program's name, the project file extension, the built-in icon sets and the default icons of the kinds.
var SkinLoader = {
    INFO: "./info/info.json",
    DEFAULT_SKIN: "halvec",

    fileOf: function (id) { return "./skins/Skin_" + id + ".json"; },

    // The skin id of the information file (`info`, else read), "halvec" when it names none.
    skinId: function (info) {
        return info && typeof info.skin === "string" && info.skin !== "" ? info.skin : SkinLoader.DEFAULT_SKIN;
    },

    // `env`: {model (the project model), readJSON(url) (value or undefined), info (optional: the
    // information file's content)}. Sets `model.skin` and `model.name`; answers the skin, or undefined
    // (logged) when its file cannot be read, leaving the model as it was.
    load: function (env) {
        var info = env.info;
        if (info === undefined) {
            try {
                info = env.readJSON(SkinLoader.INFO);
            } catch (e) {
                info = undefined;
            }
        }
        var file = SkinLoader.fileOf(SkinLoader.skinId(info));
        var skin;
        try {
            skin = env.readJSON(file);
        } catch (e) {
            skin = undefined;
        }
        if (!SkinLoader.isSkin(skin)) {
            console.error('Skin file "' + file + '" not loaded');
            return undefined;
        }
        env.model.skin = skin;
        var title = skin.skinInfo && skin.skinInfo.appTitle;
        if (typeof title === "string" && title !== "") env.model.name = title;
        return skin;
    },

    isSkin: function (skin) {
        return !!skin && typeof skin === "object" && !Array.isArray(skin) && Array.isArray(skin.IconsPan) &&
            skin.IconsPan.length > 0 && !!skin.ComponentsInfo && typeof skin.ComponentsInfo === "object";
    }
};
