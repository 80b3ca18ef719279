document.getElementById("root").textContent = "fixture desk";
