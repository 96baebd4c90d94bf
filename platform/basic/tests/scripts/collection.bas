' New Collection: Add with key, before and after; Item by index and by key; Count;
' Remove; For Each; the errors of an unknown key, a bad index and a taken key.
Sub Main()
    Dim c As Collection, item, k As Integer
    Set c = New Collection
    c.Add "beta", "b"
    c.Add "delta"
    c.Add "alpha", "A", 1
    c.Add "gamma", Key:="g", After:="b"
    Debug.Print c.Count; c(1); " "; c.Item(2); " "; c("G"); " "; c!a
    For Each item In c
        Debug.Print "each "; item
    Next
    c.Remove "b"
    c.Remove 1
    For k = 1 To c.Count
        Debug.Print k; c(k)
    Next
    Dim holder As New Collection
    holder.Add c, "inner"
    Debug.Print holder("inner").Count; TypeName(holder)
    On Error Resume Next
    c.Add "again", "g"
    Debug.Print "taken"; Err.Number: Err.Clear
    Debug.Print c("zz")
    Debug.Print "unknown key"; Err.Number: Err.Clear
    Debug.Print c(9)
    Debug.Print "bad index"; Err.Number: Err.Clear
    c.Remove 0
    Debug.Print "remove 0"; Err.Number: Err.Clear
End Sub
