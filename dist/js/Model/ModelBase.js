// Base of model objects that serialise themselves with toJSON.
function ModelBase() {}

ModelBase.prototype.toJSON = function () {
    throw new Error("toJSON must be defined , exit");
};
