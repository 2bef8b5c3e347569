// Corvane Multiroom Nubra CA20/21: a launcher of the library; it never becomes a component, so its descriptor stays empty.
function onDefineComponent(oComponent) {}
