// SmartIntego: a launcher of the library; it never becomes a component, so its descriptor stays empty.
function onDefineComponent(oComponent) {}
