// A project user with the settings of its control interface and app account.
// `ctx`: {skin, version, pemuProjectId, qrVersion, qrType, admin (bool)}.
function User(id, name, ctx) {
    ctx = ctx || {};
    var skin = ctx.skin || {};
    var admin = ctx.admin === true;
    this.id = id;
    this.name = name;
    this.description = "";
    this.password = "";
    this.logoutIcon = User.skinIcon(skin, "Logout");
    this.homeIcon = User.skinIcon(skin, "Home");
    this.canvas = { w: 1024, h: 768 };
    this.leftBar = 153;
    this.flipLeftBar = "false";
    this.flipTopBar = "false";
    this.topBar = 115;
    this.barColor = "00000080";
    this.barAlpha = "80";
    this.barBlur = "true";
    this.UI = [];
    this.UIxml = "";
    this.backgroundImage = "";
    this.primaryBarFontsHeight = "18";
    this.userInterfaceStyle = admin && skin.Preferences && skin.Preferences.defaultUserStyle
        ? skin.Preferences.defaultUserStyle : "classic";
    this.deviceType = "generic-device";
    this.isArabic = false;
    this.locale = admin ? "it-IT" : "en-GB";
    this.titlesLocale = undefined;
    this.backgroundColor = "#000000";
    this.backgroundLetterBox = false;
    this.mainmenutextvisible = true;
    this.submenutextvisible = true;
    this.barmenutextvisible = true;
    this.version = ctx.version;
    this.userlevel = "admin";
    this.linkedUserId = "";
    this.satelInfoComponent = "None";
    this.satelCommandFeedback = "None";
    this.tecnoalarmPinComponent = "None";
    this.enablePemu = skin.HasPemu === true;
    this.restApiKey = "";
    this.pemuUserId = ZelIds.ulid();
    this.pemuUiId = ZelIds.ulid();
    this.pemuUiMd5 = ZelIds.isoNow();
    this.pemuQrCode = User.qrCode(ctx.qrVersion, ctx.qrType, ctx.pemuProjectId, this.pemuUserId);
    this.pemuProjectId = undefined;
    this.testPemuProjectId = undefined;
    this.testPemuProjectIdActive = undefined;
    this.hideAppFooter = false;
    this.hideAppHome = false;
    this.hideAppFunctions = false;
    this.hideAppSchedules = false;
    this.hideAppActivity = false;
    this.hideAppHeader = false;
    this.hideAppSidebar = false;
    this.hideHeaderSettings = false;
    this.hideShareAccount = false;
    this.hideGridScenesSettings = false;
    this.pemuGridConfigs = "{}";
    this.localNetworkOnly = false;
    this.functionsSettings = undefined;
    this.pemuFooterContent = "{}";
    this.pemuEditDefaultGrid = false;
    this.pemuEditPeerAccess = false;
    this.showCamerasAsList = false;
    this.showAppClearActivity = true;
    this.childsUsers = [];
    this.createdBy = undefined;
    this.m_oPermissions = {};
    this.m_oExtra = {};
}

// Fields of the user record, in written order (`permissions`, `createdBy` and `projectUUID` are placed by encodeJSON).
User.FIELDS = [
    "id", "name", "description", "password", "logoutIcon", "homeIcon", "canvas", "leftBar", "flipLeftBar",
    "flipTopBar", "topBar", "barColor", "barAlpha", "barBlur", "UI", "UIxml", "permissions", "backgroundImage",
    "primaryBarFontsHeight", "userInterfaceStyle", "deviceType", "isArabic", "locale", "titlesLocale",
    "backgroundColor", "backgroundLetterBox", "mainmenutextvisible", "submenutextvisible", "barmenutextvisible",
    "version", "userlevel", "linkedUserId", "satelInfoComponent", "satelCommandFeedback", "tecnoalarmPinComponent",
    "enablePemu", "pemuQrCode", "restApiKey", "pemuUserId", "pemuUiId", "pemuUiMd5", "pemuProjectId",
    "testPemuProjectId", "testPemuProjectIdActive", "hideAppFooter", "hideAppHome", "hideAppFunctions",
    "hideAppSchedules", "hideAppActivity", "hideAppHeader", "hideAppSidebar", "hideHeaderSettings",
    "hideShareAccount", "hideGridScenesSettings", "pemuGridConfigs", "localNetworkOnly", "functionsSettings",
    "pemuFooterContent", "pemuEditDefaultGrid", "pemuEditPeerAccess", "showCamerasAsList", "showAppClearActivity",
    "createdBy", "projectUUID"
];

// The first default icon of the skin's ComponentsInfo entry `kind`, placed on the skin's first icon set.
User.skinIcon = function (skin, kind) {
    var sets = skin && Array.isArray(skin.IconsPan) ? skin.IconsPan : [];
    var set = sets[0];
    if (!set || !(Number(set.iconsWidth) > 0)) return Icon.create({ status: 0 }, set);
    var info = skin && skin.ComponentsInfo && skin.ComponentsInfo[kind];
    var d = info && Array.isArray(info.defaultIcons) && info.defaultIcons[0] ? info.defaultIcons[0] : { position: { x: 0, y: 0 } };
    var pos = d.position || { x: 0, y: 0 };
    var icon = Icon.fromSet(set, Number(pos.x) || 0, Number(pos.y) || 0);
    icon.enableColors = false;
    return icon;
};

// The model also runs alone, without the page's QR module.
User.qrCode = function (version, type, project, user) {
    if (typeof PemuQr !== "undefined" && PemuQr && typeof PemuQr.generate === "function") {
        try { return PemuQr.generate(version, type, project, user); } catch (e) { console.log(e); }
    }
    return "";
};

User.prototype.addPermission = function (key, value) {
    if (!ModelCopy.isSafeKey(String(key))) return 1;
    if (Object.prototype.hasOwnProperty.call(this.m_oPermissions, key)) return 1;
    this.m_oPermissions[key] = value;
    return 0;
};

User.prototype.setPermission = function (key, value) {
    if (!Object.prototype.hasOwnProperty.call(this.m_oPermissions, key)) return 1;
    this.m_oPermissions[key] = value;
    return 0;
};

User.prototype.getPermission = function (key) { return Object.prototype.hasOwnProperty.call(this.m_oPermissions, key); };
User.prototype.getPermissions = function () { return this.m_oPermissions; };

User.prototype.resetPermissions = function () {
    if (this.name === "admin") return 1;
    this.m_oPermissions = {};
    return 0;
};

User.prototype.setUIxml = function (text) {
    if (typeof text !== "string") throw new Error("XML text expected");
    this.UIxml = text;
};

User.prototype.getName = function () { return this.name; };
User.prototype.getId = function () { return this.id; };

User.prototype.setParamVal = function (key, value) {
    if (!ModelCopy.isSafeKey(key) || key === "childsUsers" || key === "m_oPermissions" || key === "m_oExtra") return 1;
    if (key === "permissions") { this.m_oPermissions = ModelCopy.deep(value) || {}; return 0; }
    if (key === "projectUUID") return 0;
    if (User.FIELDS.indexOf(key) < 0) { this.m_oExtra[key] = value; return 0; }
    this[key] = value;
    return 0;
};

User.prototype.getParamVal = function (key) {
    if (key === "permissions") return this.m_oPermissions;
    if (Object.prototype.hasOwnProperty.call(this.m_oExtra, key)) return this.m_oExtra[key];
    return User.FIELDS.indexOf(key) >= 0 ? this[key] : undefined;
};

// The user record of the project JSON; `projectUUID` is the project's at save time.
User.prototype.encodeJSON = function (projectUUID) {
    var rec = {};
    for (var i = 0; i < User.FIELDS.length; i++) {
        var key = User.FIELDS[i];
        var v;
        if (key === "permissions") v = ModelCopy.deep(this.m_oPermissions);
        else if (key === "createdBy") v = this.createdBy && this.createdBy.data ? this.createdBy.data.name : undefined;
        else if (key === "projectUUID") continue;
        else if (key === "pemuFooterContent") v = (this.pemuFooterContent === undefined || this.pemuFooterContent === "") ? "{}" : this.pemuFooterContent;
        else v = this[key];
        if (v === undefined) continue;
        rec[key] = Array.isArray(v) ? ModelCopy.deep(v) : v;
    }
    var extra = Object.keys(this.m_oExtra);
    for (var e = 0; e < extra.length; e++) {
        if (this.m_oExtra[extra[e]] !== undefined) rec[extra[e]] = ModelCopy.deep(this.m_oExtra[extra[e]]);
    }
    if (projectUUID !== undefined) rec.projectUUID = projectUUID;
    return rec;
};

User.prototype.toString = function () { return "[User] - id: " + this.id + "; name: " + this.name; };

User.LOCALE_CODES = ["", "af-ZA", "ar-AE", "ar-BH", "ar-DZ", "ar-EG", "ar-IQ", "ar-JO", "ar-KW", "ar-LB", "ar-LY",
    "ar-MA", "ar-OM", "ar-QA", "ar-SA", "ar-SY", "ar-TN", "ar-YE", "az-Cyrl-AZ", "az-Latn-AZ", "be-BY", "bg-BG",
    "bs-Latn-BA", "ca-ES", "cs-CZ", "cy-GB", "da-DK", "de-AT", "de-DE", "de-CH", "de-LI", "de-LU", "dv-MV", "el-GR",
    "en-029", "en-AU", "en-BZ", "en-CA", "en-GB", "en-IE", "en-JM", "en-NZ", "en-PH", "en-TT", "en-US", "en-ZA",
    "en-ZW", "es-AR", "es-BO", "es-CL", "es-CO", "es-CR", "es-DO", "es-EC", "es-ES", "es-GT", "es-HN", "es-MX",
    "es-NI", "es-PA", "es-PE", "es-PR", "es-PY", "es-SV", "es-UY", "es-VE", "et-EE", "eu-ES", "fa-IR", "fi-FI",
    "fo-FO", "fr-BE", "fr-CA", "fr-FR", "fr-CH", "fr-LU", "fr-MC", "gl-ES", "gu-IN", "he-IL", "hi-IN", "hr-BA",
    "hr-HR", "hu-HU", "hy-AM", "id-ID", "is-IS", "it-CH", "it-IT", "ja-JP", "ka-GE", "kk-KZ", "kn-IN", "kok-IN",
    "ko-KR", "ky-KG", "lt-LT", "lv-LV", "mi-NZ", "mk-MK", "mn-MN", "mr-IN", "ms-BN", "ms-MY", "mt-MT", "nb-NO",
    "nl-BE", "nl-NL", "nn-NO", "ns-ZA", "pa-IN", "pl-PL", "pt-BR", "pt-PT", "quz-BO", "quz-EC", "quz-PE", "ro-RO",
    "ru-RU", "sa-IN", "se-FI", "se-NO", "se-SE", "sk-SK", "sl-SI", "sma-NO", "sma-SE", "smj-NO", "smj-SE",
    "smn-FI", "sms-FI", "sq-AL", "sr-Cyrl-BA", "sr-Cyrl-CS", "sr-Latn-BA", "sr-Latn-CS", "sv-FI", "sv-SE", "sw-KE",
    "syr-SY", "ta-IN", "te-IN", "th-TH", "tn-ZA", "tr-TR", "tt-RU", "uk-UA", "ur-PK", "uz-Cyrl-UZ", "uz-Latn-UZ",
    "vi-VN", "xh-ZA", "zh-CN", "zh-HK", "zh-CHS", "zh-CHT", "zh-MO", "zh-SG", "zh-TW", "zu-ZA"];

// English label "Language (Country)" of a culture name.
User.localeLabel = function (code) {
    if (code === "") return "Invariant Language (Invariant Country)";
    var parts = code.split("-");
    var region = parts[parts.length - 1];
    var lang = code.slice(0, code.length - region.length - 1);
    var special = { "zh-CHS": "Chinese (Simplified)", "zh-CHT": "Chinese (Traditional)", "en-029": "English (Caribbean)",
        "sr-Latn-CS": "Serbian (Latin, Serbia and Montenegro)", "sr-Cyrl-CS": "Serbian (Cyrillic, Serbia and Montenegro)",
        "ns-ZA": "Sesotho sa Leboa (South Africa)" };
    if (special[code]) return special[code];
    try {
        var langs = new Intl.DisplayNames(["en"], { type: "language" });
        var regions = new Intl.DisplayNames(["en"], { type: "region" });
        return langs.of(lang) + " (" + regions.of(region) + ")";
    } catch (e) {
        return code;
    }
};

User.locales = User.LOCALE_CODES.map(function (code) { return { value: code, text: User.localeLabel(code) }; });

User.appHideSettings = [
    { key: "hideAppFooter", label: "Hide footer", smallDevice: true },
    { key: "hideAppHeader", label: "Hide header", smallDevice: true },
    { key: "hideAppSidebar", label: "Hide sidebar", smallDevice: false },
    { key: "hideHeaderSettings", label: "Hide settings", smallDevice: true },
    { key: "hideShareAccount", label: "Hide QR sharing", smallDevice: true },
    { key: "hideGridScenesSettings", label: "Hide in-app scenarios", smallDevice: false },
    { key: "hideAppHome", label: "Hide widget favorites", smallDevice: false },
    { key: "hideAppSchedules", label: "Hide widget scheduling", smallDevice: false },
    { key: "hideAppActivity", label: "Hide widget activities", smallDevice: false }
];

User.appShowSettings = [
    { key: "pemuEditDefaultGrid", label: "Show edit default view", smallDevice: false },
    { key: "showAppClearActivity", label: "Show clear activities", smallDevice: false },
    { key: "showCamerasAsList", label: "Video surveillance as list", smallDevice: false },
    { key: "pemuEditPeerAccess", label: "Show device access", smallDevice: false }
];

User.appMenuSlots = [
    { key: "startWidgetId", custom: "custom-start" },
    { key: "startCenterWidgetId", custom: "custom-start-center" },
    { key: "centerWidgetId", custom: "custom-center" },
    { key: "endCenterWidgetId", custom: "custom-end-center" },
    { key: "endWidgetId", custom: "custom-end" }
];

User.appMenuOptions = [
    { value: "", label: "Empty" }, { value: "hidden", label: "Hidden" }, { value: "default", label: "Default" },
    { value: "ambients", label: "Ambients" }, { value: "functions", label: "Functions" },
    { value: "favorites", label: "Favorites" }, { value: "schedule", label: "Schedule" },
    { value: "activities", label: "Activities" }, { value: "devices", label: "Devices" },
    { value: "scenarios", label: "Scenarios" }, { value: "multimedia", label: "Multimedia" },
    { value: "energy", label: "Energy" }, { value: "charts", label: "Charts" }, { value: "security", label: "Security" },
    { value: "video-surveillance", label: "Cameras" }, { value: "sharing-interfaces", label: "Home Sharing" },
    { value: "weather-stations", label: "Weather stations" }, { value: "irrigation", label: "Irrigation" },
    { value: "access-control", label: "Access control" }, { value: "sip-center", label: "Intercom" }
];

// What one app menu slot offers: the shared values, then the slot's own custom value as "Custom".
// A key that names no slot gets the shared values only.
User.getAppMenuOptions = function (key) {
    var out = User.appMenuOptions.map(function (o) { return { value: o.value, label: o.label }; });
    for (var i = 0; i < User.appMenuSlots.length; i++) {
        if (User.appMenuSlots[i].key === key) out.push({ value: User.appMenuSlots[i].custom, label: "Custom" });
    }
    return out;
};

User.getAppMenuValue = function (footerText, key) {
    try {
        var o = typeof footerText === "string" && footerText !== "" ? JSON.parse(footerText) : {};
        var v = o && Object.prototype.hasOwnProperty.call(o, key) ? o[key] : undefined;
        return v === undefined || v === null ? "default" : v;
    } catch (e) {
        return "default";
    }
};
