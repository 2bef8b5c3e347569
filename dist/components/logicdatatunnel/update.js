// Logic data tunnel panel: only the shared top and bottom; a built-in component has no protocol fields.
function onInitComponent(data) {
    onUpdate_mainframe(data);
}

function onUpdateComponent(data) {
}
