// Group panel: only the shared top and bottom; a group has no protocol fields of its own.
function onInitComponent(data) {
    onUpdate_mainframe(data);
}

function onUpdateComponent(data) {
}
